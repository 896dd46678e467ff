// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Standard base64 (RFC 4648, "=" padding, one line). The decoder is strict: any character outside
// the alphabet, a line break, missing or extra padding gives nothing.
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace brivane
