// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Character classes and UTF-8 stepping for the .rtsz scanner. Classes follow ICU's regular
// expression meaning of \s (White_Space) and \w, since files were cut that way before.
#include <cstddef>
#include <string>
#include <string_view>

namespace brivane::rtsz {

// Code point at `at` of well-formed UTF-8; `len` receives its byte length.
inline char32_t codePointAt(std::string_view t, std::size_t at, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(t[at]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    auto cont = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(t[at + i]) & 0x3F); };
    if (b0 < 0xE0) {
        len = 2;
        return (static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1);
    }
    if (b0 < 0xF0) {
        len = 3;
        return (static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    }
    len = 4;
    return (static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

// Start of the code point that ends right before `at` (at > 0).
inline std::size_t previousStart(std::string_view t, std::size_t at) {
    std::size_t i = at - 1;
    while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
    return i;
}

bool isSpaceSlow(char32_t c);
bool isWordSlow(char32_t c);

inline bool isSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return isSpaceSlow(c);
}

inline bool isNameChar(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    return isWordSlow(c);
}

inline bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Spaces of category Zs and tabs.
bool isTrimmed(char32_t c);
std::string_view trimSpaces(std::string_view s);

}  // namespace brivane::rtsz
