// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The connection editor of the inspector column: type, address, login, location, the type's own
// options and notes, with Cancel, Save and Save & Connect. It edits a private copy; the model
// closes it (sets `editing` to none) when a save succeeds, so the window must let the widget go
// from an idle callback, never inside the model's change signal.
#include <gtkmm.h>

#include "app/editors/ChoiceDropDown.h"
#include "app/editors/ConnectionEditorLogic.h"
#include "app/editors/CredentialPicker.h"
#include "app/editors/EditorFrame.h"
#include "app/editors/KeyPicker.h"
#include "app/editors/SegmentedControl.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class AppModel;

class ConnectionEditor : public EditorFrame {
public:
    ConnectionEditor(AppModel& model, const Conn& conn, bool isNew);

private:
    void build();
    void connectFields();
    // Shows what the working copy and the model say now; changes no typed text.
    void sync();
    void submit(bool connect);

    AppModel& model_;
    ConnectionEditorLogic logic_;

    FormSection general_{labels_};
    FormSection login_{labels_, "Login"};
    FormSection location_{labels_, "Location"};
    FormSection rdp_{labels_, "Remote Desktop"};
    FormSection vnc_{labels_, "VNC"};
    FormSection sftp_{labels_, "File Transfer"};

    ChoiceDropDown type_;
    Gtk::Entry name_;
    Gtk::Entry host_;
    Gtk::Entry port_;
    CredentialPicker credential_;
    Gtk::Entry username_;
    FormSection::Row usernameRow_;
    Gtk::Label domainNote_{"Local account: .\\user \u00b7 Domain account: DOMAIN\\user"};
    Gtk::ListBoxRow* domainNoteRow_ = nullptr;
    SegmentedControl authentication_;
    Gtk::ListBoxRow* authenticationRow_ = nullptr;
    KeyPicker key_;
    Gtk::ListBoxRow* keyRow_ = nullptr;
    Gtk::PasswordEntry passphrase_;
    Gtk::ListBoxRow* passphraseRow_ = nullptr;
    Gtk::PasswordEntry password_;
    FormSection::Row passwordRow_;
    Gtk::Switch forget_;
    Gtk::ListBoxRow* forgetRow_ = nullptr;
    Gtk::Entry loginAs_;
    Gtk::ListBoxRow* loginAsRow_ = nullptr;
    Gtk::Label overrideNote_;
    Gtk::ListBoxRow* overrideNoteRow_ = nullptr;
    Gtk::Label using_;
    Gtk::ListBoxRow* usingRow_ = nullptr;
    ChoiceDropDown workspace_;
    Gtk::ListBoxRow* workspaceRow_ = nullptr;
    ChoiceDropDown folder_;
    Gtk::Entry domain_;
    ChoiceDropDown viewer_;
    Gtk::Switch viewOnly_;
    Gtk::ListBoxRow* viewOnlyRow_ = nullptr;
    Gtk::Entry sftpPath_;
    Gtk::Button cancel_{"Cancel"};
    Gtk::Button save_{"Save"};
    Gtk::Button saveConnect_{"Save & Connect"};

    ScopedConnection onModelChanged_;
};

}  // namespace brivane
