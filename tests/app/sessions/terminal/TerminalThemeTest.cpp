// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/sessions/terminal/BrivaneTerminalView.h"
#include "app/sessions/terminal/TerminalTheme.h"

namespace brivane {
namespace {

TEST(TerminalTheme, ThePaletteWidensEachComponentTo16Bits) {
    EXPECT_EQ(TerminalTheme::widen({0xE8826A}), (TerminalTheme::Rgb16{0xE8E8, 0x8282, 0x6A6A}));
    EXPECT_EQ(TerminalTheme::widen({0x00FF01}), (TerminalTheme::Rgb16{0x0000, 0xFFFF, 0x0101}));
    const auto dark = TerminalTheme::palette(true);
    const auto light = TerminalTheme::palette(false);
    EXPECT_EQ(dark[1], TerminalTheme::widen({0xE8826A}));
    EXPECT_EQ(light[15], TerminalTheme::widen({0xF5EBD7}));
}

TEST(TerminalTheme, DarkYellowIsTheCaretAndDarkWhiteTheForeground) {
    const TerminalTheme& dark = TerminalTheme::of(true);
    EXPECT_EQ(dark.ansi[3], dark.caret);
    EXPECT_EQ(dark.ansi[7], dark.foreground);
    EXPECT_NE(TerminalTheme::of(false).background, dark.background);
    EXPECT_EQ(dark.background.css(), "#10201a");
    EXPECT_EQ(TerminalTheme::of(false).selection.css(), "#f2dda8");
}

TEST(BrivaneTerminalView, OnlyAValidAddressIsOpenedForALink) {
    struct Case {
        const char* text;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c#d", true},
        {"ftp://files.example.org/pub", true},
        {"mailto:someone@example.org", true},
        {"http://exa mple.org", false},
        {"not a link", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto uri = BrivaneTerminalView::linkUri(c.text);
        EXPECT_EQ(uri.has_value(), c.opens);
        if (uri) {
            EXPECT_EQ(*uri, c.text);
        }
    }
}

}  // namespace
}  // namespace brivane
