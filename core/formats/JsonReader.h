// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one JSON parser of every file we read. Nesting deeper than kMaxJsonDepth is refused before
// the parser runs: copying, comparing, writing and destroying a document all recurse per level.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brivane {

// Arrays and objects inside one another; our own files need four.
inline constexpr std::size_t kMaxJsonDepth = 100;

// The value of a JSON text (any top level), or nothing when it is not valid JSON or nests too deep.
std::optional<nlohmann::json> parseJson(std::string_view text);

}  // namespace brivane
