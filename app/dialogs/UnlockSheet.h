// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The unlock sheet: on the main window while the lock asks to be unlocked. It draws
// UnlockSheetLogic and follows the lock's published state.
#include "app/dialogs/SheetWindow.h"
#include "app/dialogs/UnlockSheetLogic.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class AppLock;

class UnlockSheet : public SheetWindow {
public:
    UnlockSheet(Gtk::Window& parent, AppLock& lock);
    ~UnlockSheet() override;

private:
    void cancel() override { logic_.cancel(); }
    void refresh();
    void submit();

    UnlockSheetLogic logic_;
    Gtk::PasswordEntry master_;
    Gtk::Button device_;
    GtkWidget* deviceContent_ = nullptr;
    Gtk::Label error_;
    Gtk::Label lostNote_;
    Gtk::Button startOver_{"Set Aside and Start Again"};
    ScopedConnection onLockChanged_;
};

}  // namespace brivane
