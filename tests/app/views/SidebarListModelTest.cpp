// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/SidebarListModel.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

SidebarItem row(const std::string& id, const std::string& title = "") {
    SidebarItem item;
    item.id = id;
    item.title = title.empty() ? id : title;
    return item;
}

std::vector<SidebarItem> rows(std::initializer_list<const char*> ids) {
    std::vector<SidebarItem> out;
    for (const char* id : ids) out.push_back(row(id));
    return out;
}

// What the list view hears: each items-changed as "position -removed +added".
class Changes {
public:
    explicit Changes(SidebarListModel& list) {
        connection_ = list.store()->signal_items_changed().connect([this](guint position, guint removed, guint added) {
            seen.push_back(std::to_string(position) + " -" + std::to_string(removed) + " +" + std::to_string(added));
        });
    }
    ~Changes() { connection_.disconnect(); }
    std::vector<std::string> seen;

private:
    sigc::connection connection_;
};

std::vector<std::string> idsOf(const SidebarListModel& list) {
    std::vector<std::string> ids;
    for (guint i = 0; i < list.store()->get_n_items(); ++i) ids.push_back(list.store()->get_item(i)->item().id);
    return ids;
}

TEST(SidebarListModel, ARenameInPlaceUpdatesOneEntryWithoutReplacingAny) {
    SidebarListModel list;
    list.update(rows({"a", "b", "c", "d"}));
    const auto before = list.store()->get_item(2);
    int redraws = 0;
    before->signalChanged().connect([&] { ++redraws; });
    Changes changes(list);

    auto next = rows({"a", "b", "c", "d"});
    next[2].title = "renamed";
    list.update(next);
    EXPECT_TRUE(changes.seen.empty()) << "no rows replaced";
    EXPECT_EQ(list.store()->get_item(2), before);
    EXPECT_EQ(list.at(2).title, "renamed");
    EXPECT_EQ(redraws, 1);
    list.update(next);
    EXPECT_EQ(redraws, 1) << "nothing changed, nothing drawn";
}

TEST(SidebarListModel, TakesOutAndPutsInOnlyTheRowsThatMovedCameOrWent) {
    const struct {
        const char* name;
        std::vector<SidebarItem> from, to;
        std::vector<std::string> changes;
    } cases[] = {
        {"insert in the middle", rows({"a", "b", "d"}), rows({"a", "b", "c", "d"}), {"2 -0 +1"}},
        {"remove at the end", rows({"a", "b", "c"}), rows({"a", "b"}), {"2 -1 +0"}},
        {"a row moves down", rows({"a", "x", "b", "c", "d"}), rows({"a", "b", "c", "x", "d"}), {"1 -1 +0", "3 -0 +1"}},
        {"a row moves up", rows({"a", "b", "c", "x", "d"}), rows({"a", "x", "b", "c", "d"}), {"3 -1 +0", "1 -0 +1"}},
        {"two rows swap", rows({"a", "b", "c", "d"}), rows({"a", "c", "b", "d"}), {"2 -1 +0", "1 -0 +1"}},
        {"two rows move apart", rows({"f1", "f2", "a", "x", "b", "y", "c"}), rows({"f2", "f1", "a", "b", "c", "x", "y"}),
         {"6 -1 +0", "4 -1 +0", "1 -1 +0", "0 -0 +1", "3 -0 +2"}},  // f1, a, x, y stay
        {"rows reversed", rows({"a", "b", "c", "d"}), rows({"d", "c", "b", "a"}), {"1 -3 +0", "0 -0 +3"}},
        {"rows replaced", rows({"a", "b", "c", "d"}), rows({"a", "x", "y", "d"}), {"1 -2 +0", "1 -0 +2"}},
        {"from empty", {}, rows({"a", "b"}), {"0 -0 +2"}},
        {"to empty", rows({"a", "b"}), {}, {"0 -2 +0"}},
        {"unchanged", rows({"a", "b"}), rows({"a", "b"}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarListModel list;
        list.update(c.from);
        Changes changes(list);
        list.update(c.to);
        EXPECT_EQ(changes.seen, c.changes);
        std::vector<std::string> expected;
        for (const SidebarItem& item : c.to) expected.push_back(item.id);
        EXPECT_EQ(idsOf(list), expected);
    }
}

TEST(SidebarListModel, RowsThatMoveKeepTheirEntriesAndFindLooksThemUp) {
    SidebarListModel list;
    list.update(rows({"a", "x", "b", "c"}));
    const auto moved = list.store()->get_item(1);
    list.update(rows({"a", "b", "c", "x"}));
    EXPECT_EQ(list.store()->get_item(3), moved);
    EXPECT_EQ(list.find("x"), 3u);
    EXPECT_EQ(list.find("nope"), std::nullopt);
    EXPECT_EQ(list.size(), 4u);

    const auto b = list.store()->get_item(1);
    list.update(rows({"x", "c", "b", "a"}));  // reversed: the span is replaced
    EXPECT_EQ(list.store()->get_item(2), b) << "with the entries it had";
    EXPECT_EQ(list.store()->get_item(0), moved);
}

}  // namespace
}  // namespace brivane
