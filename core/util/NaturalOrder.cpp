// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/NaturalOrder.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace brivane {
namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The next code point of `text` from `i`, case-folded; invalid UTF-8 reads as its byte values
// moved above every real code point, so it still sorts the same way every time.
UChar32 nextFolded(std::string_view text, std::size_t& i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        ++i;
        return (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto at = static_cast<int32_t>(i);
    const auto length = static_cast<int32_t>(text.size());
    UChar32 c;
    U8_NEXT(s, at, length, c);
    if (c < 0) {
        i += 1;
        return 0x110000 + byte;
    }
    i = static_cast<std::size_t>(at);
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

// Compares the digit runs starting at `i` and `j` by value and moves both past their runs.
int compareDigitRuns(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    const std::size_t startA = i, startB = j;
    while (i < a.size() && isDigit(a[i])) ++i;
    while (j < b.size() && isDigit(b[j])) ++j;
    const std::size_t lengthA = i - startA, lengthB = j - startB;
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    const int digits = a.substr(startA, lengthA).compare(b.substr(startB, lengthB));
    return digits < 0 ? -1 : (digits > 0 ? 1 : 0);
}

}  // namespace

int naturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Shared prefixes are the common case: equal ASCII bytes other than digits need no folding.
        if (a[i] == b[j] && static_cast<unsigned char>(a[i]) < 0x80 && !isDigit(a[i])) {
            ++i;
            ++j;
            continue;
        }
        if (isDigit(a[i]) && isDigit(b[j])) {
            if (int order = compareDigitRuns(a, i, b, j)) return order;
            continue;
        }
        const UChar32 x = nextFolded(a, i);
        const UChar32 y = nextFolded(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace brivane
