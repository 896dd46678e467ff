// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's lists in natural name order, with the order of each list remembered between
// reads: a list read again with the same names in the same order is put in the order found last
// time and checked (one comparison per record) instead of sorted anew. The check proves the
// result is the stable sort of what was read, so a changed list is never put in a stale order.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/util/NaturalOrder.h"

namespace brivane {

class NameOrder {
public:
    // Sorts `items` by their names, stably. `key` names the list: the same key, the same list
    // the next time.
    template <typename T> void sort(const std::string& key, std::vector<const T*>& items) {
        const std::size_t count = items.size();
        if (count < 2) return;
        if (last_.size() > kMaxLists) last_.clear();  // lists of records gone since
        std::vector<std::uint32_t>& order = last_[key];
        if (order.size() == count && sortedBy(order, items)) {
            apply(order, items);
            return;
        }
        order.resize(count);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return naturalLess(items[a]->name, items[b]->name); });
        apply(order, items);
    }

private:
    static constexpr std::size_t kMaxLists = 4096;

    // Whether `order` lists `items` by name with equal names in their first order.
    template <typename T>
    static bool sortedBy(const std::vector<std::uint32_t>& order, const std::vector<const T*>& items) {
        for (std::size_t i = 1; i < order.size(); ++i) {
            const int compared = naturalCompare(items[order[i - 1]]->name, items[order[i]]->name);
            if (compared > 0 || (compared == 0 && order[i - 1] > order[i])) return false;
        }
        return true;
    }
    template <typename T> static void apply(const std::vector<std::uint32_t>& order, std::vector<const T*>& items) {
        std::vector<const T*> sorted;
        sorted.reserve(items.size());
        for (std::uint32_t i : order) sorted.push_back(items[i]);
        items = std::move(sorted);
    }

    std::unordered_map<std::string, std::vector<std::uint32_t>> last_;
};

}  // namespace brivane
