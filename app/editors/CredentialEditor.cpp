// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editors/CredentialEditor.h"

#include <adwaita.h>

#include "app/Symbols.h"
#include "app/editors/FolderChoices.h"
#include "core/model/AppModel.h"

namespace brivane {

CredentialEditor::CredentialEditor(AppModel& model, const Cred& cred, bool isNew)
    : Gtk::Box(Gtk::Orientation::VERTICAL), model_(model), logic_(model, cred, isNew) {
    set_name("credential-editor");
    build();
    connectFields();
    sync();
    onModelChanged_ = model_.signalChanged().connect([this](AppModel::Changes changes) {
        using Field = AppModel::Field;
        if (changes.has(Field::generatedKey) && logic_.followGeneratedKey()) {
            syncing_ = true;
            passphrase_.set_text(std::string(logic_.passphrase().view()));
            syncing_ = false;
        }
        for (Field field : {Field::docs, Field::folders, Field::connections, Field::keys, Field::generatedKey})
            if (changes.has(field)) return sync();
    });
}

void CredentialEditor::build() {
    const Cred& c = logic_.cred();
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_child(form_);
    form_.set_margin(16);
    append(header_);
    append(scroller_);
    append(footer_);

    explanation_.set_name("explanation");
    explanation_.set_xalign(0);
    explanation_.set_wrap(true);
    explanation_.add_css_class("dim-label");
    form_.append(explanation_);

    name_.set_text(c.name);
    login_.add("Display name", name_, "display-name");
    username_.set_text(c.username);
    username_.set_placeholder_text("ubuntu \u00b7 .\\Administrator \u00b7 DOMAIN\\user");
    login_.add("Username", username_, "username");
    password_.set_show_peek_icon(true);
    login_.add("Password", password_, "password");
    form_.append(login_);

    useKey_.set_active(logic_.useKey());
    key_.addTrailing("Use a private key (SSH and File Transfer)", useKey_, "use-key");
    keyPickerRow_ = key_.addStacked("Private key", keyPicker_, "key-picker").row;
    GtkWidget* content = adw_button_content_new();
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(content), Symbols::icon("plus").c_str());
    adw_button_content_set_label(ADW_BUTTON_CONTENT(content), "Generate a new key\u2026");
    gtk_button_set_child(generate_.gobj(), content);
    generate_.add_css_class("flat");
    generate_.set_halign(Gtk::Align::START);
    generateRow_ = &key_.addWide(generate_, "generate-key");
    generate_.remove_css_class("form-row");
    passphrase_.set_show_peek_icon(true);
    passphrase_.property_placeholder_text() = "If encrypted";
    passphraseRow_ = key_.add("Key passphrase", passphrase_, "passphrase").row;
    form_.append(key_);

    keepInRow_ = location_.add("Keep in", keepIn_, "keep-in").row;
    keptIn_.add_css_class("dim-label");
    keptIn_.set_ellipsize(Pango::EllipsizeMode::END);
    keptInRow_ = location_.addTrailing("Kept in", keptIn_, "kept-in").row;
    folderRow_ = location_.add("Folder", folder_, "folder").row;
    form_.append(location_);

    descriptionEntry_.set_text(c.description);
    description_.add("Description", descriptionEntry_, "description");
    form_.append(description_);

    notesView_.get_buffer()->set_text(c.notes);
    notesView_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    notesView_.add_css_class("notes-editor");
    notesScroller_.set_child(notesView_);
    notesScroller_.set_min_content_height(72);
    notesScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    notes_.addWide(notesScroller_, "notes");
    notesView_.set_name("notes-text");
    form_.append(notes_);

    error_.set_name("editor-error");
    error_.set_xalign(0);
    error_.set_wrap(true);
    error_.add_css_class("form-error");
    form_.append(error_);

    cancel_.set_name("cancel");
    save_.set_name("save");
    save_.add_css_class("suggested-action");
    footer_.add(cancel_);
    footer_.add(save_);
    for (Gtk::Entry* entry : {&name_, &username_, &descriptionEntry_}) entry->set_activates_default(true);
    for (Gtk::PasswordEntry* entry : {&password_, &passphrase_}) entry->property_activates_default() = true;
    signal_map().connect([this] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->set_default_widget(save_);
    });
    // The window must not keep a default button that is about to go.
    signal_unmap().connect([this] {
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        if (window && window->get_default_widget() == &save_) window->unset_default_widget();
    });
}

void CredentialEditor::connectFields() {
    auto edit = [this](Gtk::Editable& field, std::string Cred::*member) {
        field.signal_changed().connect([this, &field, member] {
            if (syncing_) return;
            logic_.cred().*member = field.get_text();
            sync();
        });
    };
    edit(name_, &Cred::name);
    edit(username_, &Cred::username);
    edit(descriptionEntry_, &Cred::description);
    password_.signal_changed().connect([this] { logic_.setPassword(SecretBytes(std::string(password_.get_text()))); });
    passphrase_.signal_changed().connect([this] {
        if (!syncing_) logic_.setPassphrase(SecretBytes(std::string(passphrase_.get_text())));
    });
    notesView_.get_buffer()->signal_changed().connect([this] { logic_.cred().notes = notesView_.get_buffer()->get_text(); });
    useKey_.property_active().signal_changed().connect([this] {
        if (syncing_) return;
        logic_.setUseKey(useKey_.get_active());
        sync();
    });
    keyPicker_.signalChanged().connect([this](const std::optional<std::string>& keyPath) {
        logic_.cred().keyPath = keyPath;
        sync();
    });
    generate_.signal_clicked().connect([this] { logic_.generateKey(); });
    keepIn_.signalChosen().connect([this](const std::string& tag) {
        logic_.setDocId(tag);
        sync();
    });
    folder_.signalChosen().connect([this](const std::string& tag) {
        if (tag.empty())
            logic_.cred().folderId.reset();
        else
            logic_.cred().folderId = tag;
    });
    cancel_.signal_clicked().connect([this] { logic_.cancel(); });
    save_.signal_clicked().connect([this] { submit(); });
}

void CredentialEditor::submit() {
    // On success the model closes the editor; nothing of it may be touched afterwards.
    if (logic_.submit()) return;
    syncing_ = true;
    if (name_.get_text().raw() != logic_.cred().name) name_.set_text(logic_.cred().name);
    syncing_ = false;
    sync();
}

void CredentialEditor::sync() {
    syncing_ = true;
    const Cred& c = logic_.cred();
    header_.set("key", logic_.headerTitle(), logic_.headerSubtitle());
    explanation_.set_text(logic_.explanation());
    name_.set_placeholder_text(logic_.namePlaceholder());
    password_.property_placeholder_text() = logic_.passwordPlaceholder();

    const bool useKey = logic_.useKey();
    keyPickerRow_->set_visible(useKey);
    generateRow_->set_visible(useKey);
    passphraseRow_->set_visible(useKey);
    keyPicker_.set(model_.keys, c.keyPath);

    keepInRow_->set_visible(logic_.isNew());
    keepIn_.setChoices(logic_.keepInChoices(), c.docId);
    keptInRow_->set_visible(!logic_.isNew());
    keptIn_.set_text(logic_.keptIn());
    folderRow_->set_visible(logic_.showsFolder());
    folder_.setChoices(FolderChoices::entries(model_.folders, c.docId), c.folderId.value_or(""));

    error_.set_text(logic_.error().value_or(""));
    error_.set_visible(logic_.error().has_value());
    syncing_ = false;
}

}  // namespace brivane
