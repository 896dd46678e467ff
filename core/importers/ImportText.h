// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text handling shared by the connection-file readers: turning a file's bytes into text, lines,
// trimming, key case and the strict integer form the files use. Hand-written on purpose: the
// files come from anywhere and are scanned in one linear pass.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::importers {

// UTF-8 when the bytes are valid UTF-8 without NUL (a leading UTF-8 byte-order mark dropped);
// else UTF-16 with the byte order taken from its byte-order mark (big-endian without one);
// else UTF-8 with each invalid sequence replaced by U+FFFD.
std::string decodeFileText(std::string_view bytes);

// Lines split at U+000A to U+000D, U+0085, U+2028 and U+2029, empty lines dropped.
std::vector<std::string_view> splitLines(std::string_view text);

// Removes tabs and the Unicode space separators (category Zs) from both ends; line breaks stay.
std::string_view trim(std::string_view text);

std::string asciiLower(std::string_view text);

// An optional "+" or "-" and ASCII digits only, within the 64-bit signed range.
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace brivane::importers
