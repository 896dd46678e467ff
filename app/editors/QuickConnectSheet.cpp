// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editors/QuickConnectSheet.h"

#include "app/Symbols.h"
#include "app/editors/BindText.h"
#include "app/editors/FolderChoices.h"
#include "app/editors/RecordLabels.h"
#include "core/model/AppModel.h"
#include "core/secrets/AppLock.h"
#include "core/util/CurlyQuoted.h"

namespace brivane {
namespace {

using Kind = QuickConnectLogic::LoginKind;

std::string tag(Kind kind) {
    switch (kind) {
        case Kind::credential: return "credential";
        case Kind::password: return "password";
        case Kind::key: return "key";
        case Kind::agent: return "agent";
    }
    return {};
}

std::vector<Choice> kindChoices(Proto proto) {
    std::vector<Choice> choices;
    for (Kind kind : QuickConnectLogic::loginKinds(proto)) choices.push_back({QuickConnectLogic::label(kind), tag(kind)});
    return choices;
}

}  // namespace

QuickConnectSheet::QuickConnectSheet(Gtk::Window* parent, AppModel& model, AppLock& lock)
    : SheetWindow(parent, "Quick Connect", Symbols::icon("bolt.horizontal.circle.fill"), "quick-connect"),
      model_(model),
      lock_(lock),
      logic_(model, lock) {
    body_.set_text("Connect to a computer that isn't in your workspaces yet.");
    logic_.setUp();
    build();
    connectFields();
    sync();
    onModelChanged_ = model_.signalChanged().connect([this](AppModel::Changes changes) {
        using Field = AppModel::Field;
        for (Field field : {Field::docs, Field::folders, Field::connections, Field::credentials, Field::keys})
            if (changes.has(field)) return sync();
    });
    onLockChanged_ = lock_.signalChanged().connect([this] { sync(); });
    signal_show().connect([this] { host_.grab_focus(); });
}

void QuickConnectSheet::close() {
    model_.showQuickConnect = false;
    model_.publish(AppModel::Field::showQuickConnect);
}

void QuickConnectSheet::build() {
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_propagate_natural_height(true);
    scroller_.set_max_content_height(600);
    scroller_.set_child(form_);
    form_.set_size_request(452, -1);
    form_.set_margin_top(8);
    addRow(scroller_);

    std::vector<Choice> protos;
    for (Proto proto : QuickConnectLogic::protocols()) protos.push_back({protoTitle(proto), std::string(name(proto))});
    proto_.setChoices(protos, std::string(name(logic_.proto())));
    target_.add("Connect with", proto_, "connect-with");
    host_.set_placeholder_text("hostname or IP (user@host:port works too)");
    target_.add("Computer", host_, "computer");
    port_.set_input_purpose(Gtk::InputPurpose::DIGITS);
    target_.add("Port", port_, "port");
    portError_.set_text(QuickConnectLogic::kPortMessage);
    portError_.add_css_class("form-error");
    portErrorRow_ = &target_.addNote(portError_, "port-error");
    portError_.remove_css_class("dim-label");
    matchRow_ = &target_.addWide(matchBox_, "matches");
    form_.append(target_);

    login_.add("Log in with", loginKind_, "log-in-with");
    credentialRow_ = login_.add("Credential", credential_, "credential").row;
    noCredentialsRow_ = &login_.addNote(noCredentials_, "no-credentials");
    usernameRow_ = login_.add("Username", username_, "username").row;
    domain_.set_placeholder_text("optional");
    domainRow_ = login_.add("Domain", domain_, "domain").row;
    password_.set_show_peek_icon(true);
    password_.property_placeholder_text() = "leave empty to be asked";
    passwordRow_ = login_.add("Password", password_, "password").row;
    keyRow_ = login_.addStacked("Private key", key_, "key-picker").row;
    passphrase_.set_show_peek_icon(true);
    passphrase_.property_placeholder_text() = "if the key has one";
    passphraseRow_ = login_.add("Passphrase", passphrase_, "passphrase").row;
    form_.append(login_);

    keep_.addTrailing("Save this connection", save_, "save");
    nameRow_ = keep_.add("Name", name_, "name").row;
    workspaceRow_ = keep_.add("Workspace", workspace_, "workspace").row;
    folderRow_ = keep_.add("Folder", folder_, "folder").row;
    noteIcon_.set_valign(Gtk::Align::START);
    noteText_.set_name("storage-note");
    noteText_.set_xalign(0);
    noteText_.set_wrap(true);
    noteText_.set_hexpand(true);
    noteText_.add_css_class("dim-label");
    unlock_.set_name("unlock");
    unlock_.set_valign(Gtk::Align::START);
    note_.append(noteIcon_);
    note_.append(noteText_);
    note_.append(unlock_);
    keep_.addWide(note_, "storage");
    form_.append(keep_);

    default_.set_name("connect");
    for (Gtk::Entry* entry : {&host_, &port_, &username_, &domain_, &name_}) entry->set_activates_default(true);
    for (Gtk::PasswordEntry* entry : {&password_, &passphrase_}) entry->property_activates_default() = true;
}

void QuickConnectSheet::connectFields() {
    auto text = [this](Gtk::Editable& field, std::string QuickConnectLogic::*member) {
        bindText(field, syncing_, [this, member](const std::string& typed) {
            logic_.*member = typed;
            sync();
        });
    };
    text(host_, &QuickConnectLogic::host);
    text(port_, &QuickConnectLogic::port);
    text(username_, &QuickConnectLogic::username);
    text(domain_, &QuickConnectLogic::domain);
    text(name_, &QuickConnectLogic::name);
    password_.signal_changed().connect([this] { logic_.setPassword(SecretBytes(std::string(password_.get_text()))); });
    passphrase_.signal_changed().connect(
        [this] { logic_.setPassphrase(SecretBytes(std::string(passphrase_.get_text()))); });
    proto_.signalChosen().connect([this](const std::string& chosen) {
        if (auto proto = enumFromName<Proto>(chosen)) logic_.setProto(*proto);
        sync();
    });
    loginKind_.signalChosen().connect([this](const std::string& chosen) {
        for (Kind kind : QuickConnectLogic::loginKinds(logic_.proto()))
            if (tag(kind) == chosen) logic_.setLoginKind(kind);
        sync();
    });
    credential_.signalChosen().connect([this](const std::string& chosen) {
        logic_.credentialId = optionalTag(chosen);
        sync();
    });
    key_.signalChanged().connect([this](const std::optional<std::string>& keyPath) {
        logic_.keyPath = keyPath;
        sync();
    });
    save_.property_active().signal_changed().connect([this] {
        if (syncing_) return;
        logic_.save = save_.get_active();
        sync();
    });
    workspace_.signalChosen().connect([this](const std::string& chosen) {
        logic_.setDocId(chosen);
        sync();
    });
    folder_.signalChosen().connect([this](const std::string& chosen) { logic_.folderId = optionalTag(chosen); });
    unlock_.signal_clicked().connect([this] { lock_.requestUnlock(); });
    default_.signal_clicked().connect([this] {
        // The model may be told to close the sheet during the connect; ask after.
        if (logic_.connect()) close();
    });
}

void QuickConnectSheet::sync() {
    syncing_ = true;
    proto_.select(std::string(name(logic_.proto())));
    port_.set_placeholder_text(logic_.portPlaceholder());
    portErrorRow_->set_visible(logic_.portInvalid() && !logic_.parsed().host.empty());
    syncMatches();

    const Kind kind = logic_.loginKind();
    loginKind_.setChoices(kindChoices(logic_.proto()), tag(kind));
    const auto credentials = logic_.credentialChoices();
    credential_.setChoices(credentials, logic_.credentialId.value_or(""));
    credentialRow_->set_visible(kind == Kind::credential && !credentials.empty());
    noCredentialsRow_->set_visible(kind == Kind::credential && credentials.empty());
    usernameRow_->set_visible(kind != Kind::credential);
    username_.set_placeholder_text(logic_.usernamePlaceholder());
    domainRow_->set_visible(kind == Kind::password && logic_.proto() == Proto::rdp);
    passwordRow_->set_visible(kind == Kind::password);
    keyRow_->set_visible(kind == Kind::key);
    passphraseRow_->set_visible(kind == Kind::key);
    key_.set(model_.keys, logic_.keyPath);

    save_.set_sensitive(logic_.saveEnabled());
    save_.set_active(logic_.save);
    nameRow_->set_visible(logic_.save);
    name_.set_placeholder_text(logic_.namePlaceholder());
    workspaceRow_->set_visible(logic_.save);
    std::vector<Choice> targets;
    for (const Doc& doc : logic_.saveTargets()) targets.push_back({doc.name, doc.id});
    workspace_.setChoices(targets, logic_.docId());
    folderRow_->set_visible(logic_.save);
    folder_.setChoices(FolderChoices::entries(model_.folders, logic_.docId()), logic_.folderId.value_or(""));

    const auto note = logic_.note();
    noteText_.set_text(logic_.noteText());
    noteIcon_.set_from_icon_name(Symbols::icon(note == QuickConnectLogic::Note::locked ? "lock.fill"
                                               : note == QuickConnectLogic::Note::saved ? "lock.doc.fill"
                                                                                        : "clock"));
    if (note == QuickConnectLogic::Note::saved) {
        noteIcon_.add_css_class("accent");
        noteIcon_.remove_css_class("dim-label");
    } else {
        noteIcon_.remove_css_class("accent");
        noteIcon_.add_css_class("dim-label");
    }
    unlock_.set_visible(note == QuickConnectLogic::Note::locked);

    default_.set_label(logic_.primaryLabel());
    default_.set_sensitive(logic_.canConnect());
    syncing_ = false;
}

void QuickConnectSheet::syncMatches() {
    const std::vector<Conn> matches = logic_.matches();
    const bool same = matches.size() == shownMatches_.size() &&
                      std::equal(matches.begin(), matches.end(), shownMatches_.begin(),
                                 [](const Conn& a, const Conn& b) { return a.id == b.id && a.name == b.name; });
    matchRow_->set_visible(!matches.empty());
    if (same) return;
    shownMatches_ = matches;
    while (Gtk::Widget* child = matchBox_.get_first_child()) matchBox_.remove(*child);
    for (const Conn& match : shownMatches_) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(Symbols::icon(protoSymbol(match.proto)));
        icon->add_css_class("dim-label");
        auto* text = Gtk::make_managed<Gtk::Label>("Already saved as " + curlyQuoted(match.name));
        text->set_xalign(0);
        text->set_hexpand(true);
        text->set_ellipsize(Pango::EllipsizeMode::END);
        text->add_css_class("dim-label");
        auto* open = Gtk::make_managed<Gtk::Button>("Open It");
        open->set_name("open-it");
        open->signal_clicked().connect([this, match] {
            logic_.open(match);
            close();
        });
        row->append(*icon);
        row->append(*text);
        row->append(*open);
        matchBox_.append(*row);
    }
}

}  // namespace brivane
