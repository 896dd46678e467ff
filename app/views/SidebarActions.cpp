// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/SidebarActions.h"

#include <gdkmm/clipboard.h>

#include <tuple>

#include "app/ShowInFiles.h"
#include "app/views/SidebarCommands.h"
#include "core/model/AppModel.h"

namespace brivane {
namespace {

std::string textOf(const Glib::VariantBase& parameter) {
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

}  // namespace

SidebarActions::SidebarActions(AppModel& model, const ModelCommands& commands, Gtk::Widget& owner)
    : model_(model), commands_(commands), owner_(owner), group_(Gio::SimpleActionGroup::create()) {
    const ModelCommands& c = commands_;
    auto doc = [](const Node& node) { return node.doc(); };

    addNodeAction("unlock", [this, doc](const Node& n) { if (doc(n)) model_.unlock(*doc(n)); });
    addNodeAction("import-connections", [&c, doc](const Node& n) { if (doc(n)) c.importConnections(doc(n)->id); },
                  bool(c.importConnections));
    addNodeAction("save-workspace", [&c, doc](const Node& n) { if (doc(n)) c.saveDocument(*doc(n)); }, bool(c.saveDocument));
    addNodeAction("save-workspace-as", [&c, doc](const Node& n) { if (doc(n)) c.saveDocumentAs(*doc(n)); },
                  bool(c.saveDocumentAs));
    addNodeAction("workspace-password", [&c, doc](const Node& n) { if (doc(n)) c.documentPassword(*doc(n)); },
                  bool(c.documentPassword));
    addNodeAction("show-in-files", [doc](const Node& n) { if (doc(n)) ShowInFiles::show(SidebarCommands::revealedFile(*doc(n))); });
    addNodeAction("close-workspace", [&c, doc](const Node& n) { if (doc(n)) c.confirmClose(*doc(n)); }, bool(c.confirmClose));

    addNodeAction("rename", [this](const Node& n) {
        if (!n.folder()) return;
        model_.renaming = *n.folder();
        model_.publish(AppModel::Field::renaming);
    }, bool(c.rename));
    addNodeAction("delete", [&c](const Node& n) { c.remove(n); }, bool(c.remove));

    addNodeAction("connect", [this](const Node& n) { if (n.conn()) model_.connect(*n.conn()); });
    addNodeAction("disconnect", [this](const Node& n) { if (n.conn()) model_.disconnect(*n.conn()); });
    addNodeAction("open-files", [this](const Node& n) { if (n.conn()) model_.openFiles(*n.conn()); });
    addNodeAction("edit", [this](const Node& n) {
        if (n.conn())
            model_.editing = Editing::connection(*n.conn(), false);
        else if (n.cred())
            model_.editing = Editing::credential(*n.cred(), false);
        else
            return;
        model_.publish(AppModel::Field::editing);
    });
    addNodeAction("duplicate", [this](const Node& n) { if (n.conn()) SidebarCommands::duplicate(model_, n.conn()->id); });
    addNodeAction("toggle-favorite", [&c](const Node& n) { if (n.conn()) c.toggleFavorite(*n.conn()); },
                  bool(c.toggleFavorite));
    addNodeAction("copy-username", [this](const Node& n) {
        if (n.cred()) owner_.get_clipboard()->set_text(n.cred()->username);
    });

    auto copy = Gio::SimpleAction::create("copy-credential", Glib::VariantType("(ss)"));
    copy->set_enabled(bool(c.copyCredential));
    copy->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        const auto [credId, docId] =
            Glib::VariantBase::cast_dynamic<Glib::Variant<std::tuple<Glib::ustring, Glib::ustring>>>(parameter).get();
        for (const Cred& cred : model_.credentials)
            if (cred.id == credId.raw()) {
                commands_.copyCredential(Cred(cred), docId);
                return;
            }
    });
    group_->add_action(copy);

    addTextAction("new-credential", [&c](const std::string& docId) {
        c.startNewCredential(docId.empty() ? std::nullopt : std::optional<std::string>(docId));
    }, bool(c.startNewCredential));
    addTextAction("new-connection", [&c](const std::string& proto) {
        if (auto p = enumFromName<Proto>(proto)) c.startNew(*p);
    }, bool(c.startNew));
    addPlainAction("new-folder", [&c] { c.newFolder(); }, bool(c.newFolder));
    addPlainAction("import-credentials", [&c] { c.importCredentials(); }, bool(c.importCredentials));

    showFavorites_ = Gio::SimpleAction::create_bool("show-favorites", model_.showFavorites);
    showFavorites_->signal_activate().connect([this](const Glib::VariantBase&) { model_.setShowFavorites(!model_.showFavorites); });
    group_->add_action(showFavorites_);
    onModel_ = model_.signalChanged().connect([this](AppModel::Changes changes) {
        if (changes.has(AppModel::Field::showFavorites)) showFavorites_->change_state(model_.showFavorites);
    });
}

void SidebarActions::addNodeAction(const char* name, NodeHandler handler, bool enabled) {
    addTextAction(name, [this, handler = std::move(handler)](const std::string& id) {
        // The node as it is now: the menu may have been open while the tree changed.
        if (auto node = model_.node(id)) handler(*node);
    }, enabled);
}

void SidebarActions::addTextAction(const char* name, std::function<void(const std::string&)> handler, bool enabled) {
    auto action = Gio::SimpleAction::create(name, Glib::VARIANT_TYPE_STRING);
    action->set_enabled(enabled);
    action->signal_activate().connect([handler = std::move(handler)](const Glib::VariantBase& parameter) { handler(textOf(parameter)); });
    group_->add_action(action);
}

void SidebarActions::addPlainAction(const char* name, std::function<void()> handler, bool enabled) {
    auto action = Gio::SimpleAction::create(name);
    action->set_enabled(enabled);
    action->signal_activate().connect([handler = std::move(handler)](const Glib::VariantBase&) { handler(); });
    group_->add_action(action);
}

}  // namespace brivane
