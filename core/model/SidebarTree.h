// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's workspace tree over the model's published lists, indexed once per read so that
// a large workspace costs one pass: each workspace's folders, then its connections, then (for
// every workspace but the built-in one, while the lock is open) its "Credentials" group; names in
// natural order; folders that hold nothing but credentials left out. Lives only as long as the
// lists it reads.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/Node.h"

namespace brivane {

class SidebarTree {
public:
    SidebarTree(const std::vector<Doc>& docs, const std::vector<Folder>& folders,
                const std::vector<Conn>& connections, const std::vector<Cred>& credentials, bool lockOpen);

    // Every workspace node, or those `keep` accepts, with their subtrees.
    std::vector<Node> allTree(const std::function<bool(const Doc&)>& keep = {});
    // The built-in workspace's credentials, for the library.
    std::vector<Node> applicationCredentials();
    // The first node with this id in a depth-first walk of `allTree`, else in the library.
    // Without children, a workspace node costs nothing to make.
    std::optional<Node> node(std::string_view id, bool withChildren = true);
    // Whether `node(id)` finds something, without building any node.
    bool contains(std::string_view id);

private:
    struct Level {
        std::vector<const Folder*> folders;
        std::vector<const Conn*> connections;
        bool sorted = false;
    };
    struct Workspace {
        const Doc* doc = nullptr;
        Level top;
        std::unordered_map<std::string_view, Level> byParent;
        std::unordered_map<std::string_view, const Folder*> folderById;
        std::unordered_set<const Folder*> onlyCredentials;
        std::vector<const Cred*> credentials;
        bool credentialsSorted = false;
        bool duplicateFolderIds = false;
    };

    Workspace* workspace(std::string_view docId);
    void index(Workspace& w);
    Level& level(Workspace& w, const std::optional<std::string>& parent);
    std::vector<Node> children(Workspace& w, const std::optional<std::string>& parent,
                               std::vector<const Folder*>& path);
    Node documentNode(const Doc& doc, bool withChildren);
    Node credentialsNode(Workspace& w);
    bool hasCredentialsGroup(const Workspace& w) const;
    // Shown in the tree: every folder up to the top exists, none holds only credentials.
    bool folderShown(Workspace& w, const std::string& folderId);
    std::optional<Node> findIn(const std::vector<Node>& nodes, std::string_view id) const;
    std::optional<Node> libraryNode(std::string_view id);

    const std::vector<Doc>& docs_;
    const std::vector<Folder>& folders_;
    const std::vector<Conn>& connections_;
    const std::vector<Cred>& credentials_;
    const bool lockOpen_;
    std::vector<Workspace> workspaces_;  // in docs order
    std::unordered_map<std::string_view, std::size_t> workspaceIndex_;
};

}  // namespace brivane
