// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal's colours for the light and the dark appearance: default background and
// foreground, caret, selection background and the 16 ANSI colours.
#include <array>
#include <cstdint>
#include <string>

namespace brivane {

struct TerminalTheme {
    // An 8-bit sRGB colour, 0xRRGGBB.
    struct Rgb {
        std::uint32_t value = 0;
        std::uint8_t red() const { return static_cast<std::uint8_t>(value >> 16); }
        std::uint8_t green() const { return static_cast<std::uint8_t>(value >> 8); }
        std::uint8_t blue() const { return static_cast<std::uint8_t>(value); }
        // "#rrggbb", for style sheets.
        std::string css() const;
        bool operator==(const Rgb&) const = default;
    };
    // The engine's colour form: 16-bit components, each 8-bit one widened to c × 257.
    struct Rgb16 {
        std::uint16_t red = 0;
        std::uint16_t green = 0;
        std::uint16_t blue = 0;
        bool operator==(const Rgb16&) const = default;
    };

    Rgb background;
    Rgb foreground;
    Rgb caret;
    Rgb selection;
    std::array<Rgb, 16> ansi;

    static const TerminalTheme& of(bool dark);
    // The ANSI colours of that appearance in the engine's form.
    static std::array<Rgb16, 16> palette(bool dark);
    static Rgb16 widen(Rgb colour);
};

}  // namespace brivane
