// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's flat list model. It keeps the rows by position: a rebuild writes each new row
// over the row that stood at its position, and only adds or drops rows at the end. The list
// view therefore keeps the row widgets it has and rebinds them to what now stands at their
// place, instead of dropping and making widgets for every row that moved; rows that kept their
// place and look are not touched. The list asks for a row's entry only when it shows the row, and
// entries are made then, so ten thousand rows cost ten thousand plain items and a few hundred
// objects.
#include <giomm/listmodel.h>

#include <optional>
#include <string>
#include <vector>

#include "app/views/SidebarEntry.h"

namespace brivane {

class SidebarListModel {
public:
    SidebarListModel();
    ~SidebarListModel();

    // Makes the list show these rows.
    void update(std::vector<SidebarItem> items);
    // Until `showAll`, the list view sees at most the first `count` rows; the others are kept
    // and only handed over then. Lets a first frame make widgets for what it shows, and not for
    // the two hundred rows GTK's list view would make at once.
    void limitShown(std::size_t count);
    void showAll();
    // How many rows the list view sees now.
    std::size_t shown() const;

    // What the list view shows: one `SidebarEntry` per row.
    Glib::RefPtr<Gio::ListModel> model() const;
    std::size_t size() const;
    const SidebarItem& at(std::size_t position) const;
    // The position of the row with this id; none when it is not listed.
    std::optional<std::size_t> find(const std::string& id) const;
    // How many rows have an entry: those the list has asked for.
    std::size_t entriesMade() const;

private:
    class Rows;
    Glib::RefPtr<Rows> rows_;
};

}  // namespace brivane
