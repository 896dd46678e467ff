// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The older text style of property lists, which the plist library does not read:
// { key = value; … }, lists in parentheses, data in angle brackets, strings quoted or bare,
// C comments. Only the text members of a top-level dictionary come out; that is all a location
// file needs. Nesting is bounded, so hostile files neither recurse deeply nor take long.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::importers {

// The top-level dictionary's members whose values are strings (a later key wins), or nothing
// when the text is no such property list or its top level is not a dictionary. A file of
// "key = value;" lines without braces counts as a dictionary, as it always did.
std::optional<std::map<std::string, std::string>> textPropertyListStrings(std::string_view text);

}  // namespace brivane::importers
