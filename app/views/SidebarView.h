// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's left column: one list of rows with a single selection bound to the model's
// `selection` (Quick Connect, Favorites, Workspaces, Library), and a bar with the add menu below.
// What is open, selected and shown lives in the model; the view rebuilds its rows from the model
// and calls it for every action.
#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/FirstPaint.h"
#include "app/views/SidebarActions.h"
#include "app/views/SidebarListModel.h"
#include "app/views/SidebarRowView.h"
#include "core/model/AppModel.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class SidebarView : public Gtk::Box {
public:
    explicit SidebarView(AppModel& model);
    ~SidebarView() override;

    Gtk::ListView& list() { return *list_; }
    const SidebarListModel& rows() const { return rows_; }
    // Opens the context menu of the row with this id (empty: of empty space) at a point of the list.
    void openContextMenu(const std::string& rowId, double x, double y);
    Gtk::PopoverMenu& contextMenu() { return menu_; }
    const Glib::RefPtr<Gio::SimpleActionGroup>& actions() const { return actions_.group(); }
    // How many row widgets the list has asked for in all: rows it lets go are kept and handed out
    // again, so this stays near the number the list holds at once.
    std::size_t rowWidgetsMade() const { return madeRows_.size(); }

private:
    void modelChanged(AppModel::Changes changes);
    void rebuild();
    void syncSelection(bool reveal);
    void revealSelection();
    void userSelected();
    bool keyPressed(guint keyval, Gdk::ModifierType state);
    void activated(guint position);
    void dropped(const SidebarItem& target, const std::string& text);
    std::string rowIdAt(double x, double y);

    AppModel& model_;
    SidebarActions actions_;
    SidebarRowView::Handlers handlers_;
    SidebarListModel rows_;
    std::vector<std::unique_ptr<SidebarRowView>> madeRows_;
    std::vector<SidebarRowView*> spareRows_;  // made, and not in the list now
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListView* list_ = nullptr;
    Gtk::Box bar_{Gtk::Orientation::HORIZONTAL, 14};
    Gtk::MenuButton add_;
    Gtk::PopoverMenu menu_;
    std::optional<std::string> lastSelection_;
    bool syncing_ = false;
    guint revealTick_ = 0;
    std::unique_ptr<FirstPaint> firstPaint_;  // shows every row after the first frame
    ScopedConnection onModel_;
};

}  // namespace brivane
