// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the sidebar's "Workspaces" section: a node at its depth. The node comes without its
// children; `hasChildren` tells whether it has any (a locked workspace without any is drawn
// closed).
#include "core/model/Node.h"

namespace brivane {

struct SidebarRow {
    Node node;
    int depth = 0;
    bool hasChildren = false;
};

}  // namespace brivane
