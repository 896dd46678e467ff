// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Credential picker of the connection editor: a menu button whose menu has "None" and the
// workspace's credentials, a "Library" section, and "New Credential…".
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/editors/Choice.h"
#include "app/editors/ConnectionEditorLogic.h"

namespace brivane {

class CredentialPicker : public Gtk::MenuButton {
public:
    CredentialPicker();
    void set(const ConnectionEditorLogic::CredentialRows& rows, const std::string& current);
    // A tag: a credential id, "" for none, or ConnectionEditorLogic::kNewCredentialTag.
    sigc::signal<void(const std::string&)>& signalChosen() { return chosen_; }

private:
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label label_;
    Gtk::Image arrow_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> choose_;
    std::vector<Choice> rows_;  // what the menu shows, workspace rows first, the library's marked
    std::string current_;
    sigc::signal<void(const std::string&)> chosen_;
};

}  // namespace brivane
