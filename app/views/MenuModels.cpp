// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/MenuModels.h"

#include <giomm/menuitem.h>

#include <tuple>

namespace brivane {
namespace {

Glib::RefPtr<Gio::MenuItem> menuItem(const MenuEntry& entry) {
    auto item = Gio::MenuItem::create(entry.label, "");
    if (entry.type == MenuEntry::Type::note) return item;  // no action: shown, never chosen
    if (entry.target.size() == 1)
        item->set_action_and_target(entry.action, Glib::Variant<Glib::ustring>::create(entry.target[0]));
    else if (entry.target.size() == 2)
        item->set_action_and_target(entry.action, Glib::Variant<std::tuple<Glib::ustring, Glib::ustring>>::create(
                                                      {entry.target[0], entry.target[1]}));
    else
        item->set_action(entry.action);
    return item;
}

}  // namespace

Glib::RefPtr<Gio::Menu> MenuModels::build(const std::vector<MenuEntry>& entries) {
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    auto flush = [&] {
        if (section->get_n_items() > 0) menu->append_section(section);
        section = Gio::Menu::create();
    };
    for (const MenuEntry& entry : entries) {
        switch (entry.type) {
            case MenuEntry::Type::divider: flush(); break;
            case MenuEntry::Type::section:
                flush();
                menu->append_section(entry.label, build(entry.children));
                break;
            case MenuEntry::Type::submenu: section->append_submenu(entry.label, build(entry.children)); break;
            default: section->append_item(menuItem(entry));
        }
    }
    flush();
    return menu;
}

}  // namespace brivane
