// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/SidebarListModel.h"

#include <giomm/init.h>

#include <algorithm>

namespace brivane {

// The list model object itself: the interface base first, so that the type made for this
// class implements it.
class SidebarListModel::Rows : public Gio::ListModel, public Glib::Object {
public:
    static Glib::RefPtr<Rows> create() { return Glib::make_refptr_for_instance<Rows>(new Rows()); }

    void update(std::vector<SidebarItem> items) {
        const std::size_t oldCount = items_.size();
        const std::size_t newCount = items.size();
        for (std::size_t i = 0; i < std::min(oldCount, newCount); ++i) {
            if (items[i] == items_[i]) continue;
            if (entries_[i]) entries_[i]->update(items[i]);
            items_[i] = std::move(items[i]);
        }
        if (newCount == oldCount) return;
        if (newCount > oldCount) {
            items_.insert(items_.end(), std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(oldCount)),
                          std::make_move_iterator(items.end()));
        } else {
            items_.resize(newCount);
        }
        entries_.resize(newCount);
        if (newCount > oldCount)
            items_changed(static_cast<guint>(oldCount), 0, static_cast<guint>(newCount - oldCount));
        else
            items_changed(static_cast<guint>(newCount), static_cast<guint>(oldCount - newCount), 0);
    }

    std::vector<SidebarItem> items_;
    std::vector<Glib::RefPtr<SidebarEntry>> entries_;  // empty until the list asks for the row

protected:
    Rows() : Glib::ObjectBase(typeid(Rows)), Gio::ListModel(), Glib::Object() {}

    GType get_item_type_vfunc() override { return G_TYPE_OBJECT; }
    guint get_n_items_vfunc() override { return static_cast<guint>(items_.size()); }
    gpointer get_item_vfunc(guint position) override {
        if (position >= items_.size()) return nullptr;
        Glib::RefPtr<SidebarEntry>& entry = entries_[position];
        if (!entry) entry = SidebarEntry::create(items_[position]);
        return entry->gobj_copy();  // the caller owns a reference
    }
};

// The entries' C++ wrappers need glibmm set up: GTK's start does it, but programs without a
// display use the list too. A second init does nothing.
SidebarListModel::SidebarListModel() : rows_((Gio::init(), Rows::create())) {}

SidebarListModel::~SidebarListModel() = default;

void SidebarListModel::update(std::vector<SidebarItem> items) { rows_->update(std::move(items)); }

Glib::RefPtr<Gio::ListModel> SidebarListModel::model() const { return rows_; }

std::size_t SidebarListModel::size() const { return rows_->items_.size(); }

const SidebarItem& SidebarListModel::at(std::size_t position) const { return rows_->items_[position]; }

std::optional<std::size_t> SidebarListModel::find(const std::string& id) const {
    const auto& items = rows_->items_;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id) return i;
    return std::nullopt;
}

std::size_t SidebarListModel::entriesMade() const {
    return static_cast<std::size_t>(
        std::count_if(rows_->entries_.begin(), rows_->entries_.end(), [](const auto& entry) { return bool(entry); }));
}

}  // namespace brivane
