// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's menus: every entry with its text, symbol, the condition under which it is there
// and the action it calls, built from the node and the model each time a menu opens. Entries that
// do not apply are left out, never disabled. Actions live in the window's "sidebar" group; their
// target is the node's id, or (for copying a credential) the credential's and the workspace's ids.
// The "Show Favorites" toggle is the menu command of that name.
#include <string>
#include <vector>

#include "app/views/MenuEntry.h"
#include "core/model/Node.h"

namespace brivane {

class AppModel;

class SidebarMenus {
public:
    static constexpr const char* kGroup = "sidebar";

    // The context menu of one tree node (a favourite row gets its connection's).
    static std::vector<MenuEntry> nodeMenu(const Node& node, const AppModel& model);
    // Library ▸ Credentials.
    static std::vector<MenuEntry> applicationCredentialsMenu();
    // What can be created: the "plus" menu, the empty-area menu and the "Add" submenus.
    static std::vector<MenuEntry> addItems();
    // The menu a right click on the row with this selection id (empty: no row) leads to.
    static std::vector<MenuEntry> contextMenu(const std::string& rowId, const AppModel& model);
};

}  // namespace brivane
