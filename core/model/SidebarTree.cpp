// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/SidebarTree.h"

#include <algorithm>
#include <functional>

#include "core/util/NaturalOrder.h"

namespace brivane {
namespace {

constexpr std::string_view kDocPrefix = "doc:";
constexpr std::string_view kCredsPrefix = "creds:";

template <typename T> void sortByName(std::vector<const T*>& items) {
    std::stable_sort(items.begin(), items.end(), [](const T* a, const T* b) { return naturalLess(a->name, b->name); });
}

std::optional<std::string_view> after(std::string_view id, std::string_view prefix) {
    if (id.substr(0, prefix.size()) != prefix) return std::nullopt;
    return id.substr(prefix.size());
}

// Marks `id` and every folder id above it; stops where the marks already are, so a parent
// cycle ends the walk.
void markUpwards(std::string_view id, std::unordered_set<std::string_view>& marked,
                 const std::unordered_map<std::string_view, std::vector<const Folder*>>& byId) {
    std::vector<std::string_view> work{id};
    while (!work.empty()) {
        std::string_view current = work.back();
        work.pop_back();
        if (!marked.insert(current).second) continue;
        auto found = byId.find(current);
        if (found == byId.end()) continue;
        for (const Folder* f : found->second)
            if (f->parentId) work.push_back(*f->parentId);
    }
}

}  // namespace

SidebarTree::SidebarTree(const std::vector<Doc>& docs, const std::vector<Folder>& folders,
                         const std::vector<Conn>& connections, const std::vector<Cred>& credentials, bool lockOpen)
    : docs_(docs), folders_(folders), connections_(connections), credentials_(credentials), lockOpen_(lockOpen) {
    auto slot = [this](std::string_view docId) -> Workspace& {
        auto [it, added] = workspaceIndex_.try_emplace(docId, workspaces_.size());
        if (added) workspaces_.emplace_back();
        return workspaces_[it->second];
    };
    for (const Doc& d : docs_) {
        Workspace& w = slot(d.id);
        if (!w.doc) w.doc = &d;
    }
    std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::vector<const Folder*>>> byId;
    for (const Folder& f : folders_) {
        Workspace& w = slot(f.docId);
        (f.parentId ? w.byParent[*f.parentId] : w.top).folders.push_back(&f);
        auto& same = byId[f.docId][f.id];
        same.push_back(&f);
        if (same.size() > 1) w.duplicateFolderIds = true;
        w.folderById.emplace(f.id, &f);
    }
    std::unordered_map<std::string_view, std::unordered_set<std::string_view>> withConnections, withCredentials;
    for (const Conn& c : connections_) {
        Workspace& w = slot(c.docId);
        (c.folderId ? w.byParent[*c.folderId] : w.top).connections.push_back(&c);
        if (c.folderId) markUpwards(*c.folderId, withConnections[c.docId], byId[c.docId]);
    }
    for (const Cred& c : credentials_) {
        slot(c.docId).credentials.push_back(&c);
        if (c.folderId) markUpwards(*c.folderId, withCredentials[c.docId], byId[c.docId]);
    }
    for (const Folder& f : folders_) {
        const auto& conns = withConnections[f.docId];
        const auto& creds = withCredentials[f.docId];
        if (!conns.count(f.id) && creds.count(f.id)) slot(f.docId).onlyCredentials.insert(&f);
    }
}

SidebarTree::Workspace* SidebarTree::workspace(std::string_view docId) {
    auto it = workspaceIndex_.find(docId);
    return it == workspaceIndex_.end() ? nullptr : &workspaces_[it->second];
}

SidebarTree::Level& SidebarTree::level(Workspace& w, const std::optional<std::string>& parent) {
    static Level empty;
    Level* found = &w.top;
    if (parent) {
        auto it = w.byParent.find(*parent);
        if (it == w.byParent.end()) return empty;
        found = &it->second;
    }
    if (!found->sorted) {
        sortByName(found->folders);
        sortByName(found->connections);
        found->sorted = true;
    }
    return *found;
}

bool SidebarTree::hasCredentialsGroup(const Workspace& w) const {
    return w.doc && w.doc->id != kLocalDocId && lockOpen_;
}

std::vector<Node> SidebarTree::children(Workspace& w, const std::optional<std::string>& parent,
                                        std::vector<const Folder*>& path) {
    Level& here = level(w, parent);
    std::vector<Node> nodes;
    nodes.reserve(here.folders.size() + here.connections.size() + 1);
    for (const Folder* f : here.folders) {
        // A folder reached again below itself (duplicate ids) is shown once.
        if (w.onlyCredentials.count(f) || std::find(path.begin(), path.end(), f) != path.end()) continue;
        path.push_back(f);
        nodes.push_back(Node{f->id, f->name, *f, children(w, f->id, path)});
        path.pop_back();
    }
    for (const Conn* c : here.connections) nodes.push_back(Node{c->id, c->name, *c, {}});
    if (!parent && hasCredentialsGroup(w)) nodes.push_back(credentialsNode(w));
    return nodes;
}

Node SidebarTree::documentNode(const Doc& doc, bool withChildren) {
    Node node{std::string(kDocPrefix) + doc.id, doc.name, doc, {}};
    std::vector<const Folder*> path;
    if (withChildren) node.children = children(*workspace(doc.id), std::nullopt, path);
    return node;
}

Node SidebarTree::credentialsNode(Workspace& w) {
    if (!w.credentialsSorted) {
        sortByName(w.credentials);
        w.credentialsSorted = true;
    }
    Node group{std::string(kCredsPrefix) + w.doc->id, "Credentials", Node::CredentialsGroup{w.doc->id}, {}};
    group.children.reserve(w.credentials.size());
    for (const Cred* c : w.credentials) group.children.push_back(Node{c->id, c->name, *c, {}});
    return group;
}

std::vector<Node> SidebarTree::allTree(const std::function<bool(const Doc&)>& keep) {
    std::vector<Node> nodes;
    nodes.reserve(docs_.size());
    for (const Doc& d : docs_)
        if (!keep || keep(d)) nodes.push_back(documentNode(d, true));
    return nodes;
}

std::vector<Node> SidebarTree::applicationCredentials() {
    std::vector<Node> nodes;
    Workspace* local = workspace(kLocalDocId);
    if (!local) return nodes;
    std::vector<const Cred*> sorted = local->credentials;
    sortByName(sorted);
    nodes.reserve(sorted.size());
    for (const Cred* c : sorted) nodes.push_back(Node{c->id, c->name, *c, {}});
    return nodes;
}

bool SidebarTree::folderShown(Workspace& w, const std::string& folderId) {
    const Folder* f = nullptr;
    std::string_view id = folderId;
    for (std::size_t steps = 0; steps <= w.folderById.size(); ++steps) {
        auto it = w.folderById.find(id);
        if (it == w.folderById.end()) return false;
        f = it->second;
        if (w.onlyCredentials.count(f)) return false;
        if (!f->parentId) return true;
        id = *f->parentId;
    }
    return false;  // a parent cycle never reaches the top
}

std::optional<Node> SidebarTree::findIn(const std::vector<Node>& nodes, std::string_view id) const {
    for (const Node& n : nodes) {
        if (n.id == id) return n;
        if (auto found = findIn(n.children, id)) return found;
    }
    return std::nullopt;
}

std::optional<Node> SidebarTree::libraryNode(std::string_view id) {
    Workspace* local = workspace(kLocalDocId);
    if (!local) return std::nullopt;
    std::size_t matches = 0;
    const Cred* match = nullptr;
    for (const Cred* c : local->credentials)
        if (c->id == id && !matches++) match = c;
    if (matches == 1) return Node{match->id, match->name, *match, {}};
    if (matches > 1) return findIn(applicationCredentials(), id);
    return std::nullopt;
}

bool SidebarTree::contains(std::string_view id) {
    if (auto docId = after(id, kDocPrefix); docId && workspace(*docId) && workspace(*docId)->doc) return true;
    if (auto docId = after(id, kCredsPrefix)) {
        Workspace* w = workspace(*docId);
        if (w && hasCredentialsGroup(*w)) return true;
    }
    for (const Folder& f : folders_) {
        if (f.id != id) continue;
        Workspace& w = *workspace(f.docId);
        if (w.duplicateFolderIds) return node(id).has_value();
        if (w.doc && folderShown(w, f.id)) return true;
    }
    for (const Conn& c : connections_) {
        if (c.id != id) continue;
        Workspace& w = *workspace(c.docId);
        if (w.duplicateFolderIds) return node(id).has_value();
        if (w.doc && (!c.folderId || folderShown(w, *c.folderId))) return true;
    }
    for (const Cred& c : credentials_) {
        if (c.id != id) continue;
        if (c.docId == kLocalDocId || hasCredentialsGroup(*workspace(c.docId))) return true;
    }
    return false;
}

std::optional<Node> SidebarTree::node(std::string_view id, bool withChildren) {
    // Ids are unique in practice: build the one candidate straight away and walk the whole tree
    // only when several records share the id.
    std::size_t candidates = 0;
    std::function<std::optional<Node>()> build;
    if (auto docId = after(id, kDocPrefix)) {
        for (const Doc& d : docs_)
            if (d.id == *docId && !candidates++)
                build = [this, &d, withChildren] { return std::optional<Node>(documentNode(d, withChildren)); };
    }
    if (auto docId = after(id, kCredsPrefix)) {
        Workspace* w = workspace(*docId);
        if (w && hasCredentialsGroup(*w) && !candidates++) build = [this, w] { return std::optional<Node>(credentialsNode(*w)); };
    }
    for (const Folder& f : folders_) {
        if (f.id != id) continue;
        Workspace* w = workspace(f.docId);
        if (!w->doc) continue;
        if (w->duplicateFolderIds) candidates += 2;
        if (!candidates++) build = [this, w, &f, withChildren]() -> std::optional<Node> {
            if (!folderShown(*w, f.id)) return std::nullopt;
            Node node{f.id, f.name, f, {}};
            std::vector<const Folder*> path{&f};
            if (withChildren) node.children = children(*w, f.id, path);
            return node;
        };
    }
    for (const Conn& c : connections_) {
        if (c.id != id) continue;
        Workspace* w = workspace(c.docId);
        if (!w->doc) continue;
        if (w->duplicateFolderIds) candidates += 2;
        if (!candidates++) build = [this, w, &c]() -> std::optional<Node> {
            if (c.folderId && !folderShown(*w, *c.folderId)) return std::nullopt;
            return Node{c.id, c.name, c, {}};
        };
    }
    for (const Cred& c : credentials_) {
        if (c.id != id || !hasCredentialsGroup(*workspace(c.docId))) continue;
        if (!candidates++) build = [&c] { return std::optional<Node>(Node{c.id, c.name, c, {}}); };
    }
    if (candidates == 1) {
        if (auto found = build()) return found;
    } else if (candidates > 1) {
        if (auto found = findIn(allTree(), id)) return found;
    }
    return libraryNode(id);
}

}  // namespace brivane
