// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The askpass sheet on the main window: a trust question, a secret entry, or the login form of
// a connection. It draws AskpassSheetLogic; the presenter lets it go once its request has left
// the model's queue.
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/AskpassSheetLogic.h"
#include "app/dialogs/SheetWindow.h"

namespace brivane {

class AskpassSheet : public SheetWindow {
public:
    AskpassSheet(Gtk::Window* parent, AppModel& model, AskpassRequest request);
    ~AskpassSheet() override;

    const std::string& requestId() const { return logic_.request().id; }
    AskpassSheetLogic& logic() { return logic_; }

private:
    void cancel() override { logic_.cancel(); }
    // Rebuilds the login form's rows after a change of its shape.
    void buildForm();
    void scheduleBuild();
    void refreshTexts();
    Gtk::Widget& addRowTo(const char* title, Gtk::Widget& suffix);
    Gtk::Entry& textRow(const char* title, const char* name, std::string& field);
    Gtk::PasswordEntry& secretRow();
    Gtk::Switch& switchRow(const char* title, const char* name, bool& field, bool rebuild);
    void keyRow(std::optional<std::string>& field, const char* name);

    AskpassSheetLogic logic_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 12};
    Gtk::PasswordEntry plainAnswer_;
    GtkWidget* choiceRow_ = nullptr;
    Gtk::ListBox rows_;
    Gtk::PasswordEntry* secret_ = nullptr;
    Gtk::Entry* newName_ = nullptr;
    Gtk::Label error_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    std::vector<std::string> choiceValues_;
    bool building_ = false;
    sigc::connection rebuild_;
};

}  // namespace brivane
