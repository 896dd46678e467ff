// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sidebar does with keys, selections, double clicks and drops, decided from the model:
// the arrow keys open and close nodes, a Library row opens its page, the primary action opens a
// node, and dropped ids are moved onto a row or copied into the library.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/AppTab.h"
#include "core/model/Node.h"

namespace brivane {

class AppModel;

class SidebarNavigation {
public:
    enum class Arrow { left, right };

    // The node id that the arrow key closes (left) or opens (right) for the current selection;
    // none leaves the key to the list. Neither key moves the selection.
    static std::optional<std::string> arrowTarget(const AppModel& model, Arrow arrow);
    // The page a newly selected Library row opens.
    static std::optional<TabKind> page(const std::optional<std::string>& selection);

    // The primary action (double click, Return) on the row with this id.
    struct Primary {
        std::optional<TabKind> show;  // Library ▸ Credentials
        std::optional<Node> open;     // the model's `open`
    };
    static Primary primary(const AppModel& model, const std::string& rowId);

    // Dropped text: one id per line (a line may end in CR LF); empty lines are skipped.
    static std::vector<std::string> droppedIds(std::string_view text);
    // The ids to move onto the row with `targetId`, in order: its own id is skipped.
    static std::vector<std::string> moves(const std::string& targetId, const std::vector<std::string>& ids);
    // The credentials a drop on Library ▸ Credentials copies into the library, in order: those
    // the ids name that are not in the library already.
    static std::vector<Cred> libraryCopies(const AppModel& model, const std::vector<std::string>& ids);
};

}  // namespace brivane
