// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's rows from top to bottom: Quick Connect; "Favorites" (only while shown and not
// empty); "Workspaces" with the visible workspace tree flattened along the open nodes; "Library"
// with Credentials, SSH Keys, Plugins and Help.
#include <vector>

#include "app/views/SidebarItem.h"
#include "core/records/Conn.h"

namespace brivane {

class AppModel;

class SidebarItems {
public:
    static std::vector<SidebarItem> build(const AppModel& model);
    // The favourite connections in natural name order ("2" before "10", letter case ignored);
    // equal names keep the order of the list.
    static std::vector<const Conn*> favorites(const std::vector<Conn>& connections);
};

}  // namespace brivane
