// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Brand.h"

#include <cstdio>

namespace brivane {

std::string Brand::hex(const Colour& colour, bool dark) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(dark ? colour.dark : colour.light) & 0xFFFFFFu);
    return text;
}

std::string Brand::css(bool dark) {
    std::string css;
    for (const Colour* colour : {&kAccent, &kBatter, &kSidebar, &kPaper, &kBar})
        css += std::string("@define-color ") + colour->name + " " + hex(*colour, dark) + ";\n";
    // Filled controls carry white text: the light variant's fill is a shade deeper than the brand
    // accent so the text stays legible; accent-coloured text on the window uses the deeper shade
    // in light mode and the brand accent itself in dark mode.
    css += dark ? "@define-color accent_bg_color #B07A22;\n@define-color accent_color #D99E35;\n"
                : "@define-color accent_bg_color #A86E14;\n@define-color accent_color #96620F;\n";
    css += "@define-color accent_fg_color #ffffff;\n";
    // Every window wears the palette, not only the main one: libadwaita's surfaces take the tab
    // strip's colour, and what sits on them (lists, cards, dialogs, menus) the panes' paper.
    for (const char* surface : {"window_bg_color", "headerbar_bg_color", "headerbar_backdrop_color"})
        css += std::string("@define-color ") + surface + " @brand_bar;\n";
    for (const char* surface : {"view_bg_color", "card_bg_color", "dialog_bg_color", "popover_bg_color"})
        css += std::string("@define-color ") + surface + " @brand_paper;\n";
    return css;
}

}  // namespace brivane
