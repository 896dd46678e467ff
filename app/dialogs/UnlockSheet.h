// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The unlock sheet: a modal window on the main window while the lock asks to be unlocked. It
// draws UnlockSheetLogic and follows the lock's published state; Escape is Cancel.
#include <gtkmm.h>

#include "app/dialogs/UnlockSheetLogic.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class AppLock;

class UnlockSheet : public Gtk::Window {
public:
    UnlockSheet(Gtk::Window& parent, AppLock& lock);
    ~UnlockSheet() override;

private:
    void refresh();
    void submit();

    UnlockSheetLogic logic_;
    Gtk::WindowHandle handle_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Image icon_;
    Gtk::Label title_{"Unlock Workspaces"};
    Gtk::Label message_{"Your connections, credentials and saved passwords are locked."};
    Gtk::PasswordEntry master_;
    Gtk::Button device_;
    GtkWidget* deviceContent_ = nullptr;
    Gtk::Label error_;
    Gtk::Label lostNote_;
    Gtk::Button startOver_{"Set Aside and Start Again"};
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Button cancel_{"Cancel"};
    Gtk::Button unlock_{"Unlock"};
    ScopedConnection onLockChanged_;
};

}  // namespace brivane
