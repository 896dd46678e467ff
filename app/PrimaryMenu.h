// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main menu of the window (the sidebar's menu button): the menu commands in sections and
// submenus, each wired to its action of the "cmd" group, plus the window's and the application's
// own items. The recent workspaces and the lock item's title follow the model and the lock.
#include <giomm/menu.h>

#include <string>
#include <vector>

namespace brivane {

class PrimaryMenu {
public:
    // `recent`: the recent workspace paths; `locked`: whether the workspaces are locked.
    static Glib::RefPtr<Gio::Menu> build(const std::vector<std::string>& recent, bool locked);
};

}  // namespace brivane
