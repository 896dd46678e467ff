// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/rtsz/RtszText.h"

#include <unicode/uchar.h>

namespace brivane::rtsz {

// This is reached only for code points at or above 0x80, which isSpace hands on; it tests ICU's
// White_Space property.
bool isSpaceSlow(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool isWordSlow(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    // U+200C and U+200D are counted as word characters, as in ICU's \w.
    if (c == 0x200C || c == 0x200D) return true;
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    const auto mask = U_GET_GC_MASK(cp);
    // Marks, decimal digits and connector punctuation make up the rest of the word class beyond
    // Alphabetic.
    return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool isTrimmed(char32_t c) {
    if (c == '\t' || c == ' ') return true;
    // In ASCII only tab and space are trimmed, so newline and carriage return stay in the result.
    if (c < 0x80) return false;
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::string_view trimSpaces(std::string_view s) {
    std::size_t b = 0, e = s.size(), len = 0;
    while (b < e && isTrimmed(codePointAt(s, b, len))) b += len;
    while (e > b) {
        // previousStart backs up over continuation bytes to the first byte of the last code point,
        // so a multi-byte trailing space is removed whole.
        const std::size_t p = previousStart(s, e);
        if (!isTrimmed(codePointAt(s, p, len))) break;
        e = p;
    }
    return s.substr(b, e - b);
}

}  // namespace brivane::rtsz
