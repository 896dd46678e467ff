// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Trimming of user-typed text at both ends, by Unicode character class. Invalid UTF-8 is never
// trimmed.
#include <string>
#include <string_view>

namespace brivane {

// Tabs and space separators (U+0020, U+00A0, U+2000…); line breaks stay.
std::string trimSpacesAndTabs(std::string_view text);
// White space and line breaks of every kind.
std::string trimWhitespaceAndNewlines(std::string_view text);
// A–Z lowered; every other byte kept.
std::string asciiLowered(std::string_view text);
// Every letter lowered by Unicode's rules, for case-insensitive searching; invalid UTF-8 is
// lowered as ASCII.
std::string lowered(std::string_view text);

}  // namespace brivane
