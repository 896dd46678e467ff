// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's own palette: five colours, each with a light and a dark value, published to
// the style sheet as named colours (brand_accent, brand_batter, brand_sidebar, brand_paper,
// brand_bar) together with libadwaita's accent and surface colours, so every window wears it.
// Reloading the CSS for the other variant recolours every widget in the same frame.
#include <cstdint>
#include <string>

namespace brivane {

class Brand {
public:
    struct Colour {
        const char* name;
        std::uint32_t light;  // 24-bit sRGB
        std::uint32_t dark;
    };
    static constexpr Colour kAccent{"brand_accent", 0xC6861F, 0xD99E35};
    static constexpr Colour kBatter{"brand_batter", 0xD9A53F, 0xF2C66F};
    static constexpr Colour kSidebar{"brand_sidebar", 0xF5E9CF, 0x111C16};
    static constexpr Colour kPaper{"brand_paper", 0xFFFAEF, 0x16231C};
    static constexpr Colour kBar{"brand_bar", 0xF0E2C4, 0x0E1812};

    // "#rrggbb" of the colour in the light or the dark variant.
    static std::string hex(const Colour& colour, bool dark);
    // The named colours for the light or the dark style.
    static std::string css(bool dark);
};

}  // namespace brivane
