// SPDX-License-Identifier: GPL-3.0-or-later
// The published records, the sidebar tree read from them, and where a new record goes.
#include <algorithm>

#include "core/model/AppModel.h"
#include "core/model/SidebarTree.h"
#include "core/secrets/AppLock.h"
#include "core/settings/Settings.h"

namespace brivane {
namespace {

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::string_view withoutFavorite(const std::string& id) {
    std::string_view view = id;
    if (startsWith(id, "fav:")) view.remove_prefix(4);
    return view;
}

}  // namespace

void AppModel::refresh() {
    Batch batch(*this);
    const bool locked = lock_.locked();
    std::vector<Doc> nextDocs;
    std::vector<Folder> nextFolders;
    std::vector<Conn> nextConnections;
    std::vector<Cred> nextCredentials;
    nextDocs.reserve(store.docs.size());
    for (const DocPtr& pointer : store.docs) {
        const DocState& state = *pointer;
        Doc doc = state.info;
        const bool protectedByPassword = state.secrets.isPasswordMode();
        doc.isProtected = protectedByPassword || locked;
        doc.isLocked = locked || (protectedByPassword && !state.key);
        nextDocs.push_back(std::move(doc));
        if (locked) continue;

        nextFolders.insert(nextFolders.end(), state.folders.begin(), state.folders.end());
        for (Cred cred : state.credentials) {
            cred.hasPassword = store.hasSecret(state, cred.id, SecretKind::password);
            cred.hasPassphrase = store.hasSecret(state, cred.id, SecretKind::passphrase);
            nextCredentials.push_back(std::move(cred));
        }
        // A credential of another workspace (the library too) does not count here.
        auto has = [&](const Conn& conn, SecretKind kind) {
            return store.hasSecret(state, conn.id, kind) ||
                   (conn.credentialId && store.hasSecret(state, *conn.credentialId, kind));
        };
        nextConnections.reserve(nextConnections.size() + state.connections.size());
        for (Conn conn : state.connections) {
            conn.hasPassword = has(conn, SecretKind::password);
            conn.hasPassphrase = has(conn, SecretKind::passphrase);
            nextConnections.push_back(std::move(conn));
        }
    }
    docs = std::move(nextDocs);
    folders = std::move(nextFolders);
    connections = std::move(nextConnections);
    credentials = std::move(nextCredentials);
    touch(Field::docs);
    touch(Field::folders);
    touch(Field::connections);
    touch(Field::credentials);

    if (selection && !startsWith(*selection, "app:") && !hasNode(*selection)) {
        selection.reset();
        touch(Field::selection);
    }

    std::unordered_set<std::string_view> known;
    known.reserve(connections.size() + adhoc.size());
    for (const Conn& c : connections) known.insert(c.id);
    for (const Conn& c : adhoc) known.insert(c.id);
    const std::size_t before = connected.size();
    for (auto it = connected.begin(); it != connected.end();)
        it = known.count(*it) ? std::next(it) : connected.erase(it);
    if (connected.size() != before) touch(Field::connected);
}

std::vector<Node> AppModel::allTree() const {
    return SidebarTree(docs, folders, connections, credentials, !lock_.locked()).allTree();
}

std::vector<Node> AppModel::tree() const {
    return SidebarTree(docs, folders, connections, credentials, !lock_.locked())
        .allTree([this](const Doc& d) { return isVisible(d); });
}

std::vector<Node> AppModel::applicationCredentials() const {
    return SidebarTree(docs, folders, connections, credentials, !lock_.locked()).applicationCredentials();
}

std::optional<Node> AppModel::node(const std::optional<std::string>& id) const {
    if (!id) return std::nullopt;
    return SidebarTree(docs, folders, connections, credentials, !lock_.locked()).node(withoutFavorite(*id));
}

bool AppModel::hasNode(const std::string& id) const {
    return SidebarTree(docs, folders, connections, credentials, !lock_.locked()).contains(withoutFavorite(id));
}

bool AppModel::isVisible(const Doc& doc) const {
    if (doc.format != DocFormat::local) return true;
    auto inDoc = [&doc](const auto& record) { return record.docId == doc.id; };
    return std::any_of(connections.begin(), connections.end(), inDoc) ||
           std::any_of(folders.begin(), folders.end(), inDoc);
}

AppModel::Target AppModel::rawTarget() const {
    if (selection) {
        SidebarTree sidebar(docs, folders, connections, credentials, !lock_.locked());
        if (auto found = sidebar.node(withoutFavorite(*selection), false)) {
            if (const Doc* d = found->doc()) return {d->id, std::nullopt};
            if (const Folder* f = found->folder()) return {f->docId, f->id};
            if (const Conn* c = found->conn()) return {c->docId, c->folderId};
            if (const Cred* c = found->cred()) return {c->docId, c->folderId};
            if (const auto* group = found->credentialsGroup()) return {group->docId, std::nullopt};
        }
    }
    for (const Doc& d : docs)
        if (isVisible(d)) return {d.id, std::nullopt};
    return {};
}

AppModel::Target AppModel::target() const {
    Target raw = rawTarget();
    for (const Doc& d : docs)
        if (d.id == raw.docId) {
            if (isVisible(d)) return raw;
            break;
        }
    for (const Doc& d : docs)
        if (isVisible(d)) return {d.id, std::nullopt};
    return {};
}

void AppModel::open(const Node& node) {
    Batch batch(*this);
    if (const Doc* d = node.doc()) {
        if (d->isLocked)
            unlock(*d);
        else
            toggle(node.id);
    } else if (const Conn* conn = node.conn()) {
        connect(*conn);
    } else if (const Cred* cred = node.cred()) {
        editing = Editing::credential(*cred, false);
        touch(Field::editing);
    } else {
        toggle(node.id);
    }
}

void AppModel::toggle(const std::string& id) {
    if (!expanded.erase(id)) expanded.insert(id);
    publish(Field::expanded);
}

void AppModel::setQuickProto(Proto proto) {
    quickProto = proto;
    settings_.set(kQuickProtoKey, std::string(name(proto)));
    publish(Field::quickProto);
}

void AppModel::setShowFavorites(bool show) {
    showFavorites = show;
    settings_.set(kShowFavoritesKey, show);
    publish(Field::showFavorites);
}

}  // namespace brivane
