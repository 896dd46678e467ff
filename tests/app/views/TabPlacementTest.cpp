// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/TabPlacement.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

TEST(TabPlacement, ShowsTheActiveTabLeftAndTheSplitTabRightAndHidesTheRestLeft) {
    // An empty optional stands for no active tab (the overview) or no split tab.
    const std::optional<TabId> none;
    // Each case gives the tab being placed, the active and split ids, whether the view is split,
    // and whether the right pane has focus.
    const struct {
        const char* name;
        TabId tab;
        std::optional<TabId> active, split;
        bool isSplit, focusRight;
        TabPlace expected;  // right, shown, active
    } cases[] = {
        {"the active tab, whole width", "a", "a", none, false, false, {false, true, true}},
        {"another tab, hidden", "b", "a", none, false, false, {false, false, false}},
        {"overview: every tab hidden", "a", none, none, false, false, {false, false, false}},
        {"split, left focused: left tab active", "a", "a", "b", true, false, {false, true, true}},
        {"split, right focused: left tab shown, not active", "a", "a", "b", true, true, {false, true, false}},
        {"split, right focused: right tab active", "b", "a", "b", true, true, {true, true, true}},
        {"split, left focused: right tab shown, not active", "b", "a", "b", true, false, {true, true, false}},
        {"split: a third tab stays hidden on the left", "c", "a", "b", true, true, {false, false, false}},
        {"stale split tab counts as not split", "b", "a", "b", false, true, {false, false, false}},
    };
    // A tab counts as the right pane only while isSplit is true; "active" follows focus, so in a
    // split exactly one of the two shown tabs is active, and a leftover split id with isSplit
    // false is hidden like any other tab.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabPlacement::place(c.tab, c.active, c.split, c.isSplit, c.focusRight), c.expected);
    }
}

}  // namespace
}  // namespace brivane
