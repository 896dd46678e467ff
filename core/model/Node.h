// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the sidebar's workspace tree, built fresh from the model's lists each time the tree
// is read. Nodes are equal when their ids are.
#include <string>
#include <variant>
#include <vector>

#include "core/records/Conn.h"
#include "core/records/Cred.h"
#include "core/records/Doc.h"
#include "core/records/Folder.h"

namespace brivane {

struct Node {
    // The "Credentials" group of one workspace.
    struct CredentialsGroup {
        std::string docId;
    };
    // What the node stands for, in the order document, folder, connection, credential, group.
    using Kind = std::variant<Doc, Folder, Conn, Cred, CredentialsGroup>;

    std::string id;
    std::string name;
    Kind kind;
    std::vector<Node> children;

    const Doc* doc() const { return std::get_if<Doc>(&kind); }
    const Folder* folder() const { return std::get_if<Folder>(&kind); }
    const Conn* conn() const { return std::get_if<Conn>(&kind); }
    const Cred* cred() const { return std::get_if<Cred>(&kind); }
    const CredentialsGroup* credentialsGroup() const { return std::get_if<CredentialsGroup>(&kind); }

    bool operator==(const Node& other) const { return id == other.id; }
};

}  // namespace brivane
