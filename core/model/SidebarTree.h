// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's workspace tree over the model's published lists, indexed on first need so that a
// large workspace costs one pass: each workspace's folders, then its connections, then (for every
// workspace but the built-in one, while the lock is open) its "Credentials" group; names in
// natural order; folders that hold nothing but credentials left out. Lives only as long as the
// lists it reads.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/NameOrder.h"
#include "core/model/Node.h"
#include "core/model/SidebarRow.h"

namespace brivane {

class SidebarTree {
public:
    // `order`, when given, remembers each list's order for the next tree over the same lists.
    SidebarTree(const std::vector<Doc>& docs, const std::vector<Folder>& folders,
                const std::vector<Conn>& connections, const std::vector<Cred>& credentials, bool lockOpen,
                NameOrder* order = nullptr);

    // Every workspace node, or those `keep` accepts, with their subtrees.
    std::vector<Node> allTree(const std::function<bool(const Doc&)>& keep = {});
    // The same workspaces flattened depth-first, each node followed by its children while its id
    // is in `expanded`; the rows point into the lists the tree reads.
    std::vector<SidebarRow> rows(const std::function<bool(const Doc&)>& keep,
                                 const std::unordered_set<std::string>& expanded);
    // The built-in workspace's credentials, for the library.
    std::vector<Node> applicationCredentials();
    // The first node with this id in a depth-first walk of `allTree`, else in the library.
    // Without children, a workspace node costs nothing to make.
    std::optional<Node> node(std::string_view id, bool withChildren = true);
    // Whether `node(id)` finds something, without building any node.
    bool contains(std::string_view id);

private:
    // One folder id of a workspace, or its top level: what lies directly in it, and below it.
    struct Slot {
        std::vector<const Folder*> folders;
        std::vector<const Conn*> connections;
        std::vector<const Folder*> named;  // the folders with this id: one, unless ids repeat
        bool connectionBelow = false;
        bool credentialBelow = false;
        bool sorted = false;
    };
    struct Workspace {
        const Doc* doc = nullptr;
        Slot top;
        std::unordered_map<std::string_view, Slot> slots;
        std::vector<const Cred*> credentials;
        bool credentialsSorted = false;
        bool duplicateFolderIds = false;
    };

    Workspace* workspace(std::string_view docId);
    Workspace& slot(std::string_view docId);
    // Built on first need: folders by id and parent, then connections, credentials and what
    // lies below each folder.
    void indexFolders();
    void indexContents();
    static void markUpwards(Workspace& w, std::string_view folderId, bool Slot::*mark);

    Slot& level(Workspace& w, const std::optional<std::string>& parent);
    bool onlyCredentials(const Workspace& w, const Folder& f) const;
    std::vector<Node> children(Workspace& w, const std::optional<std::string>& parent,
                               std::vector<const Folder*>& path);
    void addRows(Workspace& w, const std::optional<std::string>& parent, int depth,
                 const std::unordered_set<std::string>& expanded, std::vector<const Folder*>& path,
                 std::vector<SidebarRow>& out);
    bool hasChildren(Workspace& w, const std::optional<std::string>& parent, const std::vector<const Folder*>& path);
    Node documentNode(const Doc& doc, bool withChildren);
    Node credentialsNode(Workspace& w, bool withChildren = true);
    void sortCredentials(Workspace& w);
    // `list`: 'f' folders, 'c' connections, 'k' credentials of the level.
    template <typename T>
    void sortByName(const Workspace& w, char list, const std::optional<std::string>& parent, std::vector<const T*>& items);
    bool hasCredentialsGroup(const Workspace& w) const;
    // Shown in the tree: every folder up to the top exists and none holds only credentials
    // (which no folder above a connection does).
    bool folderShown(Workspace& w, const std::string& folderId, bool belowConnection);
    std::optional<Node> findIn(const std::vector<Node>& nodes, std::string_view id) const;
    std::optional<Node> libraryNode(std::string_view id);

    const std::vector<Doc>& docs_;
    const std::vector<Folder>& folders_;
    const std::vector<Conn>& connections_;
    const std::vector<Cred>& credentials_;
    const bool lockOpen_;
    NameOrder* const order_;
    std::deque<Workspace> workspaces_;  // stays in place while it grows
    std::unordered_map<std::string_view, std::size_t> workspaceIndex_;
    bool foldersIndexed_ = false;
    bool contentsIndexed_ = false;
};

}  // namespace brivane
