// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/SidebarListModel.h"

#include <giomm/init.h>

#include <algorithm>
#include <unordered_map>

namespace brivane {
namespace {

// Beyond this many separate changes one replacement of the span costs the list view less.
constexpr std::size_t kMaxRuns = 32;

// The positions (into `seq`) of a longest strictly increasing subsequence of the non-negative
// values of `seq`: the old rows that can stay where they are while the others move around them.
std::vector<bool> longestIncreasing(const std::vector<long>& seq) {
    std::vector<std::size_t> tails;           // position of the last element of the best run of each length
    std::vector<long> previous(seq.size(), -1);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (seq[i] < 0) continue;
        auto at = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                   [&](std::size_t t, long value) { return seq[t] < value; });
        if (at != tails.begin()) previous[i] = static_cast<long>(*(at - 1));
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(seq.size(), false);
    for (long i = tails.empty() ? -1 : static_cast<long>(tails.back()); i >= 0; i = previous[static_cast<std::size_t>(i)])
        kept[static_cast<std::size_t>(i)] = true;
    return kept;
}

// The runs (start, length) of consecutive positions that do not stay.
std::vector<std::pair<std::size_t, std::size_t>> runsOf(const std::vector<bool>& stays) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < stays.size(); ++i) {
        if (stays[i]) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == i)
            ++runs.back().second;
        else
            runs.emplace_back(i, 1);
    }
    return runs;
}

}  // namespace

// The entries' C++ wrappers need glibmm set up: GTK's start does it, but programs without a
// display use the list too. A second init does nothing.
SidebarListModel::SidebarListModel() : store_((Gio::init(), Gio::ListStore<SidebarEntry>::create())) {}

std::optional<std::size_t> SidebarListModel::find(const std::string& id) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->item().id == id) return i;
    return std::nullopt;
}

void SidebarListModel::update(std::vector<SidebarItem> items) {
    const std::size_t oldCount = entries_.size();
    const std::size_t newCount = items.size();
    std::size_t head = 0;
    while (head < oldCount && head < newCount && entries_[head]->item().id == items[head].id) {
        entries_[head]->update(std::move(items[head]));
        ++head;
    }
    std::size_t tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           entries_[oldCount - 1 - tail]->item().id == items[newCount - 1 - tail].id) {
        entries_[oldCount - 1 - tail]->update(std::move(items[newCount - 1 - tail]));
        ++tail;
    }
    const std::size_t removed = oldCount - head - tail;
    const std::size_t added = newCount - head - tail;
    if (removed == 0 && added == 0) return;

    // Where each new row of the span stood before (-1: new), first occurrence of an id.
    std::unordered_map<std::string_view, std::size_t> oldIndex;
    oldIndex.reserve(removed);
    for (std::size_t i = 0; i < removed; ++i) oldIndex.emplace(entries_[head + i]->item().id, i);
    std::vector<long> seq(added, -1);
    for (std::size_t i = 0; i < added; ++i)
        if (auto found = oldIndex.find(items[head + i].id); found != oldIndex.end()) {
            seq[i] = static_cast<long>(found->second);
            oldIndex.erase(found);  // a repeated id is a new row
        }
    const std::vector<bool> stays = longestIncreasing(seq);
    std::vector<bool> oldStays(removed, false);
    for (std::size_t i = 0; i < added; ++i)
        if (stays[i]) oldStays[static_cast<std::size_t>(seq[i])] = true;

    // The new span's entries: old ones reused for every row that was there, moved or not.
    std::vector<Glib::RefPtr<SidebarEntry>> span(added);
    for (std::size_t i = 0; i < added; ++i) {
        if (seq[i] >= 0) {
            span[i] = entries_[head + static_cast<std::size_t>(seq[i])];
            span[i]->update(std::move(items[head + i]));
        } else {
            span[i] = SidebarEntry::create(std::move(items[head + i]));
        }
    }

    // Runs of rows to take out (old order) and to put in (new order).
    const auto outRuns = runsOf(oldStays);
    const auto inRuns = runsOf(stays);

    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(head),
                   entries_.begin() + static_cast<std::ptrdiff_t>(head + removed));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(head), span.begin(), span.end());

    if (outRuns.size() + inRuns.size() > kMaxRuns) {
        store_->splice(static_cast<guint>(head), static_cast<guint>(removed), span);
        return;
    }
    // Out from the end, so earlier positions stay valid; then in from the start, where every row
    // before a run already stands in its final place.
    for (auto run = outRuns.rbegin(); run != outRuns.rend(); ++run)
        store_->splice(static_cast<guint>(head + run->first), static_cast<guint>(run->second), {});
    for (const auto& [start, length] : inRuns)
        store_->splice(static_cast<guint>(head + start), 0,
                       std::vector<Glib::RefPtr<SidebarEntry>>(span.begin() + static_cast<std::ptrdiff_t>(start),
                                                               span.begin() + static_cast<std::ptrdiff_t>(start + length)));
}

}  // namespace brivane
