// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns menu entries into a Gio::Menu for a popover: dividers become section breaks, sections keep
// their headings, items carry their action and target. Menus show text only, as GNOME menus do.
#include <giomm/menu.h>

#include <vector>

#include "app/views/MenuEntry.h"

namespace brivane {

class MenuModels {
public:
    static Glib::RefPtr<Gio::Menu> build(const std::vector<MenuEntry>& entries);
};

}  // namespace brivane
