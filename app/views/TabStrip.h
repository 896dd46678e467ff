// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's title bar over the session panes: the Overview chip, one chip per open tab in
// the model's order, and the empty rest, which moves the window (a window handle, so a double
// click does what the desktop says). A click activates a tab, the cross closes it, the context
// menu splits or closes it, and dragging a chip sideways reorders the tabs. The window's buttons
// sit at the end, and at the start too while the sidebar is hidden.
#include <gtkmm.h>

#include <map>
#include <memory>

#include "app/views/ChipRow.h"
#include "app/views/TabChip.h"
#include "app/views/TabReorder.h"
#include "core/model/AppModel.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class TabStrip : public Gtk::Box {
public:
    explicit TabStrip(AppModel& model);
    ~TabStrip() override;

    // The window's buttons of the start side, shown while the sidebar is hidden.
    void setStartControls(bool shown) { start_.set_visible(shown); }
    TabChip& overview() { return overview_; }
    TabChip* chip(const TabId& tab);
    // For tests and the keyboard: a context menu for this tab.
    void openMenu(const TabId& tab);
    Gtk::PopoverMenu& menu() { return menu_; }
    const TabReorder& reorder() const { return reorder_; }

private:
    void modelChanged(AppModel::Changes changes);
    void syncChips();
    void drawChips();
    void dragUpdate(double dx, double dy);
    void dragEnd();
    void tapped();
    void laidOut(const std::vector<ChipRow::Slot>& slots);
    void settleOffset();
    // Scrolls the strip so that the active chip can be seen.
    void revealActive();
    std::optional<AppTab> tabOf(const TabId& id) const;

    AppModel& model_;
    TabReorder reorder_;
    Gtk::WindowControls start_{Gtk::PackType::START};
    Gtk::WindowControls end_{Gtk::PackType::END};
    Gtk::ScrolledWindow scroller_;
    ChipRow row_;
    TabChip overview_{std::nullopt};
    std::map<TabId, std::unique_ptr<TabChip>> chips_;
    // The chip under the pointer's press, by tab (none: the Overview chip).
    struct Press {
        bool active = false;
        std::optional<TabId> tab;
        bool dragging = false;
    };
    Press press_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::PopoverMenu menu_;
    bool revealPending_ = false;
    sigc::connection reveal_;
    guint settleTick_ = 0;
    gint64 settleStart_ = 0;
    double settleFrom_ = 0;
    std::optional<TabId> settling_;
    ScopedConnection onModel_;
    ScopedConnection onLaidOut_;
};

}  // namespace brivane
