// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the sidebar's "Workspaces" section: a workspace, folder, connection, credential or
// a workspace's "Credentials" group, at its depth. It points into the lists it was read from
// and is good only while they stay as they are; `hasChildren` tells whether the node has any
// (a locked workspace without any is drawn closed).
#include <string>
#include <string_view>

#include "core/records/Conn.h"
#include "core/records/Cred.h"
#include "core/records/Doc.h"
#include "core/records/Folder.h"

namespace brivane {

struct SidebarRow {
    const Doc* doc = nullptr;  // a workspace; with `credentialsGroup`, the group's workspace
    const Folder* folder = nullptr;
    const Conn* conn = nullptr;
    const Cred* cred = nullptr;
    bool credentialsGroup = false;
    int depth = 0;
    bool hasChildren = false;

    // The node's id in the sidebar tree: "doc:" and "creds:" with the workspace's id for
    // workspaces and groups, the record's own id otherwise.
    std::string id() const {
        if (folder) return folder->id;
        if (conn) return conn->id;
        if (cred) return cred->id;
        return (credentialsGroup ? "creds:" : "doc:") + doc->id;
    }
    std::string_view name() const {
        if (folder) return folder->name;
        if (conn) return conn->name;
        if (cred) return cred->name;
        return credentialsGroup ? std::string_view("Credentials") : std::string_view(doc->name);
    }
};

}  // namespace brivane
