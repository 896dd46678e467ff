// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Shortcuts.h"

#include <string>
#include <vector>

#include "core/model/MenuCommands.h"

namespace brivane {

void installShortcuts(Gtk::Application& application) {
    application.set_accel_for_action("app.preferences", "<Control>comma");
    application.set_accel_for_action("app.quit", "<Control><Shift>q");
    application.set_accel_for_action("win.show-sidebar", "F9");
    for (const MenuCommands::Shortcut& shortcut : MenuCommands::shortcuts()) {
        std::vector<Glib::ustring> accels(shortcut.accels.begin(), shortcut.accels.end());
        application.set_accels_for_action(std::string(MenuCommands::kPrefix) + "." + shortcut.action, accels);
    }
}

}  // namespace brivane
