// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Covers the session area while the lock is closed and a session tab is in front; its button
// asks the lock to unlock (login password or the unlock sheet).
#include <gtkmm.h>

namespace brivane {

class AppLock;

class LockedPane : public Gtk::Box {
public:
    explicit LockedPane(AppLock& lock);

    // Shown while locked with a session tab in front: not an application page (SSH keys,
    // plug-ins, help) and not a Quick Connect tab.
    static bool shownFor(bool locked, bool sessionTabInFront) { return locked && sessionTabInFront; }

private:
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Image icon_;
    Gtk::Label title_{"Workspaces are locked"};
    Gtk::Button unlock_{"Unlock…"};
};

}  // namespace brivane
