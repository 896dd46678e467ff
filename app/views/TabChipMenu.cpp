// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/TabChipMenu.h"

#include "core/model/AppModel.h"

namespace brivane {

std::vector<MenuEntry> TabChipMenu::entries(const AppTab& tab, const AppModel& model) {
    std::vector<MenuEntry> menu;
    if (model.isSplit() && model.splitTab == tab.id)
        menu.push_back(MenuEntry::item("Close Split", "", "tab.close-split"));
    else
        menu.push_back(MenuEntry::item("Open on the Right", "", "tab.split-right", {tab.id}));
    menu.push_back(MenuEntry::divider());
    menu.push_back(MenuEntry::item("Close Tab", "", "tab.close", {tab.id}));
    return menu;
}

bool TabChipMenu::canSplitRight(const AppModel& model) { return model.tabs.size() >= 2; }

}  // namespace brivane
