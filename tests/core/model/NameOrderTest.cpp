// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/NameOrder.h"

#include <gtest/gtest.h>

#include <random>

namespace brivane {
namespace {

struct Named {
    std::string name;
};

// The order a plain stable sort gives: what every read must give, remembered or not.
std::vector<const Named*> reference(std::vector<const Named*> items) {
    std::stable_sort(items.begin(), items.end(), [](const Named* a, const Named* b) { return naturalLess(a->name, b->name); });
    return items;
}

std::vector<const Named*> pointers(const std::vector<Named>& records) {
    std::vector<const Named*> out;
    for (const Named& r : records) out.push_back(&r);
    return out;
}

TEST(NameOrder, EveryReadGivesTheStableNaturalOrderOfWhatWasRead) {
    // Renames, swaps of names, repeated names, records coming and going, and the same list read
    // again unchanged, in random turns; names from a small pool so that equal names are common.
    std::mt19937 random(7);
    const std::vector<std::string> pool{"item 2", "Item 10", "item 1", "web", "Web", "db", "db 007", "db 7", "a"};
    auto pick = [&] { return pool[random() % pool.size()] + (random() % 3 ? "" : std::to_string(random() % 20)); };
    NameOrder order;
    std::vector<Named> records(12);
    for (Named& r : records) r.name = pick();
    int reused = 0;
    for (int round = 0; round < 500; ++round) {
        switch (random() % 5) {
            case 0: records[random() % records.size()].name = pick(); break;
            case 1: std::swap(records[random() % records.size()].name, records[random() % records.size()].name); break;
            case 2: records.push_back({pick()}); break;
            case 3:
                if (records.size() > 1) records.erase(records.begin() + static_cast<std::ptrdiff_t>(random() % records.size()));
                break;
            default: ++reused; break;  // read again as it is
        }
        std::vector<const Named*> items = pointers(records);
        order.sort("level", items);
        ASSERT_EQ(items, reference(pointers(records))) << "round " << round;
    }
    EXPECT_GT(reused, 50);
}

TEST(NameOrder, ListsOfDifferentKeysKeepTheirOwnOrder) {
    NameOrder order;
    const std::vector<Named> one{{"b"}, {"a"}, {"c"}};
    const std::vector<Named> two{{"z"}, {"y"}, {"x"}};
    for (int read = 0; read < 2; ++read) {
        auto first = pointers(one);
        auto second = pointers(two);
        order.sort("one", first);
        order.sort("two", second);
        EXPECT_EQ(first, reference(pointers(one)));
        EXPECT_EQ(second, reference(pointers(two)));
    }
}

}  // namespace
}  // namespace brivane
