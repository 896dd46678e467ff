// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/SidebarListModel.h"

#include <giomm/init.h>

#include <algorithm>
#include <limits>

namespace brivane {

// The list model object itself: the interface base first, so that the type made for this
// class implements it.
class SidebarListModel::Rows : public Gio::ListModel, public Glib::Object {
public:
    static Glib::RefPtr<Rows> create() { return Glib::make_refptr_for_instance<Rows>(new Rows()); }

    void update(std::vector<SidebarItem> items) {
        const std::size_t oldShown = shown();
        // Only rows the list asked for have an entry to tell; the new list replaces the old whole.
        for (std::size_t i = 0; i < std::min(entries_.size(), items.size()); ++i)
            if (entries_[i] && !(items[i] == items_[i])) entries_[i]->update(items[i]);
        items_ = std::move(items);
        entries_.resize(items_.size());
        announce(oldShown);
    }

    void setLimit(std::size_t limit) {
        const std::size_t oldShown = shown();
        limit_ = limit;
        announce(oldShown);
    }

    std::size_t shown() const { return std::min(items_.size(), limit_); }

    std::vector<SidebarItem> items_;
    std::vector<Glib::RefPtr<SidebarEntry>> entries_;  // empty until the list asks for the row
    std::size_t limit_ = std::numeric_limits<std::size_t>::max();

protected:
    // Rows that kept their position were rewritten in place; only the end grows or shrinks.
    void announce(std::size_t oldShown) {
        const std::size_t newShown = shown();
        if (newShown > oldShown)
            items_changed(static_cast<guint>(oldShown), 0, static_cast<guint>(newShown - oldShown));
        else if (newShown < oldShown)
            items_changed(static_cast<guint>(newShown), static_cast<guint>(oldShown - newShown), 0);
    }

    Rows() : Glib::ObjectBase(typeid(Rows)), Gio::ListModel(), Glib::Object() {}

    GType get_item_type_vfunc() override { return G_TYPE_OBJECT; }
    guint get_n_items_vfunc() override { return static_cast<guint>(shown()); }
    gpointer get_item_vfunc(guint position) override {
        if (position >= shown()) return nullptr;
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

void SidebarListModel::limitShown(std::size_t count) { rows_->setLimit(count); }

void SidebarListModel::showAll() { rows_->setLimit(std::numeric_limits<std::size_t>::max()); }

std::size_t SidebarListModel::shown() const { return rows_->shown(); }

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
