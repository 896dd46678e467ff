// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editors/ConnectionEditor.h"

#include "app/editors/FolderChoices.h"
#include "app/editors/RecordLabels.h"
#include "core/model/AppModel.h"

namespace brivane {
namespace {

std::vector<Choice> protoChoices() {
    std::vector<Choice> choices;
    for (Proto proto : kAllProtos) choices.push_back({protoTitle(proto), std::string(name(proto))});
    return choices;
}

std::vector<Choice> authChoices() {
    return {{"Private key", std::string(name(AuthMethod::key))},
            {"Password", std::string(name(AuthMethod::password))},
            {"ssh-agent", std::string(name(AuthMethod::agent))}};
}

// Sets typed text only when it differs, so the cursor stays where the user left it.
void setText(Gtk::Editable& editable, const std::string& text) {
    if (editable.get_text().raw() != text) editable.set_text(text);
}

void setPlaceholder(Gtk::Entry& entry, const std::string& text) { entry.set_placeholder_text(text); }
void setPlaceholder(Gtk::PasswordEntry& entry, const std::string& text) { entry.property_placeholder_text() = text; }

}  // namespace

ConnectionEditor::ConnectionEditor(AppModel& model, const Conn& conn, bool isNew)
    : Gtk::Box(Gtk::Orientation::VERTICAL), model_(model), logic_(model, conn, isNew), authentication_(authChoices()) {
    set_name("connection-editor");
    build();
    connectFields();
    sync();
    onModelChanged_ = model_.signalChanged().connect([this](AppModel::Changes changes) {
        using Field = AppModel::Field;
        for (Field field : {Field::docs, Field::folders, Field::credentials, Field::keys})
            if (changes.has(field)) return sync();
    });
}

void ConnectionEditor::build() {
    const Conn& c = logic_.conn();
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_child(form_);
    form_.set_margin(16);
    append(header_);
    append(scroller_);
    append(footer_);

    type_.setChoices(protoChoices(), std::string(name(c.proto)));
    general_.add("Type", type_, "type");
    name_.set_text(c.name);
    general_.add("Display name", name_, "display-name");
    host_.set_text(c.host);
    host_.set_placeholder_text("10.0.0.5");
    general_.add("Host / IP", host_, "host");
    port_.set_text(logic_.portText());
    port_.set_input_purpose(Gtk::InputPurpose::DIGITS);
    general_.add("Port", port_, "port");
    form_.append(general_);

    login_.add("Credential", credential_, "credential");
    username_.set_text(c.username);
    usernameRow_ = login_.add("Username", username_, "username");
    domainNoteRow_ = &login_.addNote(domainNote_, "domain-note");
    authenticationRow_ = login_.addStacked("Authentication", authentication_, "authentication").row;
    keyRow_ = login_.addStacked("Private key", key_, "key-picker").row;
    passphrase_.set_show_peek_icon(true);
    passphrase_.property_placeholder_text() = "If encrypted \u00b7 leave empty to be asked";
    passphraseRow_ = login_.add("Key passphrase", passphrase_, "passphrase").row;
    password_.set_show_peek_icon(true);
    passwordRow_ = login_.add("Password", password_, "password");
    forgetRow_ = login_.addTrailing("Forget saved password", forget_, "forget-password").row;
    loginAs_.set_text(c.usernameOverride);
    loginAsRow_ = login_.add("Log in as", loginAs_, "login-as").row;
    overrideNoteRow_ = &login_.addNote(overrideNote_, "override-note");
    using_.add_css_class("dim-label");
    using_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    usingRow_ = login_.addTrailing("Using", using_, "using").row;
    form_.append(login_);

    workspaceRow_ = location_.add("Workspace", workspace_, "workspace").row;
    location_.add("Folder", folder_, "folder");
    form_.append(location_);

    domain_.set_text(c.domain);
    rdp_.add("Domain (optional)", domain_, "domain");
    form_.append(rdp_);
    viewer_.setChoices({{"Built-in (opens in a tab)", std::string(name(VncClient::embedded))},
                        {"External VNC viewer", std::string(name(VncClient::screensharing))}},
                       std::string(name(c.vncClient)));
    vnc_.add("Viewer", viewer_, "viewer");
    viewOnly_.set_active(c.vncViewOnly);
    viewOnlyRow_ = vnc_.addTrailing("View only (don't send keyboard / mouse)", viewOnly_, "view-only").row;
    form_.append(vnc_);
    sftpPath_.set_text(c.sftpPath);
    sftpPath_.set_placeholder_text("home folder");
    sftp_.add("Start in folder", sftpPath_, "start-in");
    form_.append(sftp_);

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
    saveConnect_.set_name("save-connect");
    saveConnect_.add_css_class("suggested-action");
    footer_.add(cancel_);
    footer_.add(save_);
    footer_.add(saveConnect_);
    for (Gtk::Entry* entry : {&name_, &host_, &port_, &username_, &loginAs_, &domain_, &sftpPath_})
        entry->set_activates_default(true);
    for (Gtk::PasswordEntry* entry : {&passphrase_, &password_}) entry->property_activates_default() = true;
    signal_map().connect([this] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->set_default_widget(saveConnect_);
    });
    // The window must not keep a default button that is about to go.
    signal_unmap().connect([this] {
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        if (window && window->get_default_widget() == &saveConnect_) window->unset_default_widget();
    });
}

void ConnectionEditor::connectFields() {
    auto edit = [this](Gtk::Editable& field, std::string Conn::*member) {
        field.signal_changed().connect([this, &field, member] {
            if (syncing_) return;
            logic_.conn().*member = field.get_text();
            sync();
        });
    };
    edit(name_, &Conn::name);
    edit(host_, &Conn::host);
    edit(username_, &Conn::username);
    edit(loginAs_, &Conn::usernameOverride);
    edit(domain_, &Conn::domain);
    edit(sftpPath_, &Conn::sftpPath);
    port_.signal_changed().connect([this] {
        if (!syncing_) logic_.setPortText(port_.get_text());
    });
    password_.signal_changed().connect([this] { logic_.setPassword(SecretBytes(std::string(password_.get_text()))); });
    passphrase_.signal_changed().connect(
        [this] { logic_.setPassphrase(SecretBytes(std::string(passphrase_.get_text()))); });
    forget_.property_active().signal_changed().connect([this] {
        if (syncing_) return;
        logic_.setForgetPassword(forget_.get_active());
        sync();
    });
    viewOnly_.property_active().signal_changed().connect([this] { logic_.conn().vncViewOnly = viewOnly_.get_active(); });
    notesView_.get_buffer()->signal_changed().connect([this] { logic_.conn().notes = notesView_.get_buffer()->get_text(); });

    type_.signalChosen().connect([this](const std::string& tag) {
        if (auto proto = enumFromName<Proto>(tag)) logic_.setProto(*proto);
        setText(port_, logic_.portText());
        sync();
    });
    authentication_.signalChosen().connect([this](const std::string& tag) {
        if (auto method = enumFromName<AuthMethod>(tag)) logic_.conn().authMethod = *method;
        sync();
    });
    key_.signalChanged().connect([this](const std::optional<std::string>& keyPath) {
        logic_.conn().keyPath = keyPath;
        sync();
    });
    credential_.signalChosen().connect([this](const std::string& tag) {
        if (tag == ConnectionEditorLogic::kNewCredentialTag) {
            // The model replaces this editor with the credential editor.
            logic_.setCredentialChoice(tag);
            return;
        }
        logic_.setCredentialChoice(tag);
        sync();
    });
    workspace_.signalChosen().connect([this](const std::string& tag) {
        logic_.setDocId(tag);
        sync();
    });
    folder_.signalChosen().connect([this](const std::string& tag) {
        if (tag.empty())
            logic_.conn().folderId.reset();
        else
            logic_.conn().folderId = tag;
    });
    viewer_.signalChosen().connect([this](const std::string& tag) {
        if (auto client = enumFromName<VncClient>(tag)) logic_.conn().vncClient = *client;
        sync();
    });

    cancel_.signal_clicked().connect([this] { logic_.cancel(); });
    save_.signal_clicked().connect([this] { submit(false); });
    saveConnect_.signal_clicked().connect([this] { submit(true); });
}

void ConnectionEditor::submit(bool connect) {
    // On success the model closes the editor; nothing of it may be touched afterwards.
    if (logic_.submit(connect)) return;
    syncing_ = true;
    setText(host_, logic_.conn().host);
    setText(name_, logic_.conn().name);
    syncing_ = false;
    sync();
}

void ConnectionEditor::sync() {
    syncing_ = true;
    const Conn& c = logic_.conn();
    header_.set(logic_.headerSymbol(), logic_.headerTitle(), logic_.headerSubtitle());
    type_.select(std::string(name(c.proto)));
    name_.set_placeholder_text(logic_.namePlaceholder());

    const auto rows = logic_.credentialRows();
    credential_.set(rows, logic_.credentialChoice());
    const bool noCredential = !logic_.cred();
    usernameRow_.row->set_visible(noCredential);
    usernameRow_.label->set_text(logic_.usernameLabel());
    setPlaceholder(username_, logic_.usernamePlaceholder());
    domainNoteRow_->set_visible(logic_.showsDomainNote());
    authenticationRow_->set_visible(logic_.showsAuthentication());
    authentication_.select(std::string(name(c.authMethod)));
    keyRow_->set_visible(logic_.showsKey());
    passphraseRow_->set_visible(logic_.showsKey());
    key_.set(model_.keys, c.keyPath);
    passwordRow_.row->set_visible(logic_.showsPassword());
    passwordRow_.label->set_text(logic_.passwordLabel());
    setPlaceholder(password_, logic_.passwordPlaceholder());
    password_.set_sensitive(!logic_.forgetPassword());
    forgetRow_->set_visible(logic_.showsForgetPassword());
    loginAsRow_->set_visible(!noCredential);
    setPlaceholder(loginAs_, logic_.loginAsPlaceholder());
    overrideNoteRow_->set_visible(!noCredential);
    overrideNote_.set_text(logic_.overrideNote());
    usingRow_->set_visible(!noCredential);
    using_.set_text(logic_.usingText());
    using_.set_tooltip_text(logic_.usingText());

    workspaceRow_->set_visible(logic_.showsWorkspacePicker());
    std::vector<Choice> workspaces;
    for (const Doc& doc : logic_.workspaceRows()) workspaces.push_back({doc.name, doc.id});
    workspace_.setChoices(workspaces, c.docId);
    folder_.setChoices(FolderChoices::entries(model_.folders, c.docId), c.folderId.value_or(""));

    rdp_.set_visible(c.proto == Proto::rdp);
    vnc_.set_visible(c.proto == Proto::vnc);
    sftp_.set_visible(c.proto == Proto::sftp);
    viewer_.select(std::string(name(c.vncClient)));
    viewOnlyRow_->set_visible(c.vncClient == VncClient::embedded);

    error_.set_text(logic_.error().value_or(""));
    error_.set_visible(logic_.error().has_value());
    syncing_ = false;
}

}  // namespace brivane
