// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/TabViews.h"

#include <adwaita.h>
#include <gtkmm.h>

#include "app/Symbols.h"
#include "app/views/TabDescription.h"
#include "core/util/GObjectPtr.h"

namespace brivane {
namespace {

// An empty area: a session tab whose session is not there (yet, or any more).
class EmptyView : public TabView {
public:
    EmptyView() { box_.set_name("tab-empty"); }
    Gtk::Widget& widget() override { return box_; }

private:
    Gtk::Box box_;
};

// A page whose view is not part of this build: its symbol and title on an empty page.
class PlaceholderPage : public TabView {
public:
    explicit PlaceholderPage(const TabLook& look) : page_(retain(adw_status_page_new())) {
        gtk_widget_set_name(page_.get(), "tab-placeholder");
        adw_status_page_set_title(ADW_STATUS_PAGE(page_.get()), look.title.c_str());
        adw_status_page_set_icon_name(ADW_STATUS_PAGE(page_.get()), Symbols::icon(look.symbol).c_str());
    }
    Gtk::Widget& widget() override { return *Glib::wrap(page_.get()); }

private:
    GObjectPtr<GtkWidget> page_;
};

}  // namespace

std::unique_ptr<TabView> TabViews::make(TabContentKind kind, AppModel& model, const AppTab& tab) const {
    if (auto maker = makers_.find(kind); maker != makers_.end())
        if (auto view = maker->second(model, tab)) return view;
    switch (kind) {
        case TabContentKind::keys:
        case TabContentKind::plugins:
        case TabContentKind::help:
        case TabContentKind::credentials: return std::make_unique<PlaceholderPage>(TabDescription::describe(tab, model));
        default: return std::make_unique<EmptyView>();
    }
}

}  // namespace brivane
