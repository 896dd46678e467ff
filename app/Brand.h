// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's accent colour, in a light and a dark variant, as libadwaita's named colours.
#include <string>

namespace brivane {

class Brand {
public:
    struct Accent {
        const char* background;  // filled controls, with white text on them
        const char* foreground;  // accent-coloured text and symbols on the window
    };
    static constexpr Accent kLight{"#1a7585", "#17707e"};
    static constexpr Accent kDark{"#1a7585", "#5fc4d2"};

    // CSS that redefines the accent colours for the light or the dark style.
    static std::string accentCss(bool dark);
};

}  // namespace brivane
