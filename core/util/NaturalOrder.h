// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order in which names are listed everywhere: letter case ignored, runs of digits compared by
// their value ("item 2" before "Item 10"), everything else by code point. It reads no locale, so
// it gives the same order under LANG=C as under any UTF-8 locale.
#include <string_view>

namespace brivane {

// Negative, zero or positive as `a` sorts before, with or after `b`. Names that differ only in
// letter case or in leading zeros compare equal; a stable sort keeps their order.
int naturalCompare(std::string_view a, std::string_view b);

inline bool naturalLess(std::string_view a, std::string_view b) { return naturalCompare(a, b) < 0; }

}  // namespace brivane
