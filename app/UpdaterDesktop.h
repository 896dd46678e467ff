// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the updater asks of the desktop, done the application's way: the release page in the
// browser, a package shown in Files, a modal alert over the main window, and the relaunch of the
// new copy after this one quits.
#include <gtkmm.h>

#include <functional>

#include "sessions/update/Updater.h"

namespace brivane {

class UpdaterDesktop {
public:
    // `parent` gives the window the alert belongs to (none: it stands alone); `quit` ends the
    // application.
    static Updater::Desktop make(std::function<Gtk::Window*()> parent, std::function<void()> quit);
    // A modal message with one "OK" button.
    static void alert(Gtk::Window* parent, const std::string& title, const std::string& text);
};

}  // namespace brivane
