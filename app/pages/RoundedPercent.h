// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fraction as the whole percent a progress line shows: halves away from zero (0.005 → 1).
#include <cmath>

namespace brivane {

inline int roundedPercent(double fraction) { return static_cast<int>(std::lround(fraction * 100)); }

}  // namespace brivane
