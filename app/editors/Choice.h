// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of a picker: the text shown and the value it stands for.
#include <string>

namespace brivane {

struct Choice {
    std::string label;
    std::string tag;
    bool operator==(const Choice&) const = default;
};

}  // namespace brivane
