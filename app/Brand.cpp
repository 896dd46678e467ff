// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Brand.h"

namespace brivane {

std::string Brand::accentCss(bool dark) {
    const Accent& accent = dark ? kDark : kLight;
    return std::string("@define-color accent_bg_color ") + accent.background + ";\n" +
           "@define-color accent_color " + accent.foreground + ";\n" + "@define-color accent_fg_color #ffffff;\n";
}

}  // namespace brivane
