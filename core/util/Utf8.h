// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF), and the repair of
// text that is not: each maximal ill-formed subpart becomes U+FFFD, as ICU and Python do.
#include <cstddef>
#include <string>
#include <string_view>

namespace brivane {

std::size_t utf8WellFormedPrefix(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
std::string sanitizeUtf8(std::string_view bytes);
// Appends one Unicode scalar value (not a surrogate, at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t scalar);

}  // namespace brivane
