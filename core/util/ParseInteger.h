// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way typed or stored text becomes an integer: an optional "+" or "-", then ASCII digits
// only, within the 64-bit signed range. Blanks anywhere, an empty text or a lone sign give none.
#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace brivane
