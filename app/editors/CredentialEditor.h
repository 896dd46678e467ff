// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The credential editor of the inspector column: name, username and password, an optional key
// with its passphrase, where the credential is kept, description and notes, with Cancel and
// Save. Like the connection editor, the model closes it; let the widget go from an idle callback.
#include <gtkmm.h>

#include "app/editors/ChoiceDropDown.h"
#include "app/editors/CredentialEditorLogic.h"
#include "app/editors/EditorFrame.h"
#include "app/editors/KeyPicker.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class AppModel;

class CredentialEditor : public EditorFrame {
public:
    CredentialEditor(AppModel& model, const Cred& cred, bool isNew);

private:
    void build();
    void connectFields();
    void sync();
    void submit();

    AppModel& model_;
    CredentialEditorLogic logic_;

    Gtk::Label explanation_;
    FormSection login_{labels_};
    FormSection key_{labels_};
    FormSection location_{labels_, "Location"};
    FormSection description_{labels_};

    Gtk::Entry name_;
    Gtk::Entry username_;
    Gtk::PasswordEntry password_;
    Gtk::Switch useKey_;
    KeyPicker keyPicker_;
    Gtk::ListBoxRow* keyPickerRow_ = nullptr;
    Gtk::Button generate_;
    Gtk::ListBoxRow* generateRow_ = nullptr;
    Gtk::PasswordEntry passphrase_;
    Gtk::ListBoxRow* passphraseRow_ = nullptr;
    ChoiceDropDown keepIn_;
    Gtk::ListBoxRow* keepInRow_ = nullptr;
    Gtk::Label keptIn_;
    Gtk::ListBoxRow* keptInRow_ = nullptr;
    ChoiceDropDown folder_;
    Gtk::ListBoxRow* folderRow_ = nullptr;
    Gtk::Entry descriptionEntry_;
    Gtk::Button cancel_{"Cancel"};
    Gtk::Button save_{"Save"};

    ScopedConnection onModelChanged_;
};

}  // namespace brivane
