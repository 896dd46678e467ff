// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every keyboard shortcut of the application, registered with it: the menu commands' table and
// the application's and window's own (Settings, Quit, the sidebar).
#include <gtkmm/application.h>

namespace brivane {

void installShortcuts(Gtk::Application& application);

}  // namespace brivane
