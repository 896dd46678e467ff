// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A name as user-facing sentences quote it: “name”.
#include <string>

namespace brivane {
inline std::string curlyQuoted(const std::string& text) { return "\u201c" + text + "\u201d"; }
}  // namespace brivane
