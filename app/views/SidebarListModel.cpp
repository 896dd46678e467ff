// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/SidebarListModel.h"

#include <giomm/init.h>

#include <unordered_map>

namespace brivane {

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

    // Rows that only moved keep their entries; they are drawn again where they land.
    std::unordered_map<std::string_view, Glib::RefPtr<SidebarEntry>> reusable;
    reusable.reserve(removed);
    for (std::size_t i = head; i < head + removed; ++i) reusable.emplace(entries_[i]->item().id, entries_[i]);
    std::vector<Glib::RefPtr<SidebarEntry>> middle;
    middle.reserve(added);
    for (std::size_t i = head; i < head + added; ++i) {
        auto found = reusable.find(items[i].id);
        if (found != reusable.end()) {
            Glib::RefPtr<SidebarEntry> entry = std::move(found->second);
            reusable.erase(found);
            entry->update(std::move(items[i]));
            middle.push_back(std::move(entry));
        } else {
            middle.push_back(SidebarEntry::create(std::move(items[i])));
        }
    }
    reusable.clear();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(head),
                   entries_.begin() + static_cast<std::ptrdiff_t>(head + removed));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(head), middle.begin(), middle.end());
    store_->splice(static_cast<guint>(head), static_cast<guint>(removed), middle);
}

}  // namespace brivane
