// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of a picker: the text shown and the value it stands for.
#include <optional>
#include <string>

namespace brivane {

struct Choice {
    std::string label;
    std::string tag;
    bool operator==(const Choice&) const = default;
};

// Pickers of an optional value tag "none" with the empty string.
inline std::optional<std::string> optionalTag(const std::string& tag) {
    if (tag.empty()) return std::nullopt;
    return tag;
}

}  // namespace brivane
