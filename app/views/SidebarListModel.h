// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's flat list model. Each rebuild compares the new rows with the old ones by id:
// rows that stayed in place are updated where they changed; between the first and the last
// difference, the rows that keep their order stay and only those that moved, came or went are
// taken out and put in, each keeping its entry. An edit of one row
// in a list of ten thousand touches one entry.
#include <giomm/liststore.h>

#include <optional>

#include <vector>

#include "app/views/SidebarEntry.h"

namespace brivane {

class SidebarListModel {
public:
    SidebarListModel();

    // Makes the list show these rows.
    void update(std::vector<SidebarItem> items);

    const Glib::RefPtr<Gio::ListStore<SidebarEntry>>& store() const { return store_; }
    std::size_t size() const { return entries_.size(); }
    const SidebarItem& at(std::size_t position) const { return entries_[position]->item(); }
    // The position of the row with this id; none when it is not listed.
    std::optional<std::size_t> find(const std::string& id) const;

private:
    Glib::RefPtr<Gio::ListStore<SidebarEntry>> store_;
    std::vector<Glib::RefPtr<SidebarEntry>> entries_;  // the store's items, in order
};

}  // namespace brivane
