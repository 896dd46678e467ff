// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The design's symbol names and the freedesktop symbolic icons that stand for them.
#include <string>
#include <string_view>

namespace brivane {

class Symbols {
public:
    // The icon name for a symbol of the design; an unknown symbol gives "image-missing".
    static std::string icon(std::string_view symbol);
};

}  // namespace brivane
