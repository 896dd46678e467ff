// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records mapped out of one foreign .rtsz workspace, each list in file order.
#include <string>
#include <vector>

#include "core/records/Conn.h"
#include "core/records/Cred.h"
#include "core/records/Folder.h"

namespace brivane {

struct RtszModel {
    std::string docId;
    std::string name;
    std::vector<Folder> folders;
    std::vector<Conn> connections;
    std::vector<Cred> credentials;
};

}  // namespace brivane
