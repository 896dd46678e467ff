// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which pane shows a tab's content, whether it is shown, and whether it counts as the active one
// of its pane. Hidden tabs stay in the left pane, sized like it, so they keep their layout.
#include <optional>

#include "core/model/AppTab.h"

namespace brivane {

class AppModel;

struct TabPlace {
    bool right = false;
    bool shown = false;
    bool active = false;
    bool operator==(const TabPlace&) const = default;
};

class TabPlacement {
public:
    static TabPlace place(const TabId& tab, const std::optional<TabId>& activeTab, const std::optional<TabId>& splitTab,
                          bool split, bool focusRight);
    static TabPlace place(const TabId& tab, const AppModel& model);
};

}  // namespace brivane
