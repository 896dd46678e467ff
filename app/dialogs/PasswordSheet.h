// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The workspace password sheet for one password prompt: unlock a workspace, set, change or
// remove its password, or choose one for a new workspace. It draws PasswordSheetLogic; the main
// window shows one per prompt through WindowViews::passwordPrompt (see make).
#include <memory>

#include "app/dialogs/PasswordSheetLogic.h"
#include "app/dialogs/SheetWindow.h"

namespace brivane {

class PasswordSheet : public SheetWindow {
public:
    PasswordSheet(Gtk::Window& parent, AppModel& model, PasswordPrompt prompt);

    // The maker the main window's views take for the model's password prompt.
    static std::unique_ptr<Gtk::Window> make(AppModel& model, Gtk::Window& parent, const PasswordPrompt& prompt);

private:
    void cancel() override { logic_.cancel(); }
    void submit();
    void refresh();

    PasswordSheetLogic logic_;
    Gtk::ListBox fields_;
    GtkWidget* password_ = nullptr;
    GtkWidget* repeat_ = nullptr;
    GtkWidget* remember_ = nullptr;
    Gtk::Label error_;
    Gtk::Button first_;
};

}  // namespace brivane
