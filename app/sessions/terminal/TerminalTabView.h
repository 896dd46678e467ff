// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The content of an SSH tab: the session's terminal, covered by a panel with the session's
// message, "Reconnect" (Return) and "Close Tab" whenever the session is closed.
//
//   views.tabs.add(TabContentKind::terminal, [](AppModel& model, const AppTab& tab) {
//       return TerminalTabView::create(model, tab);
//   });
#include <gtkmm.h>

#include <memory>

#include "app/sessions/terminal/TerminalHost.h"
#include "app/sessions/terminal/TerminalTabLogic.h"
#include "app/views/TabView.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class TerminalSession;

class TerminalTabView : public Gtk::Overlay, public TabView {
public:
    TerminalTabView(AppModel& model, std::shared_ptr<TerminalSession> session);
    // The view of the tab's terminal session; none when the tab has no terminal session.
    static std::unique_ptr<TerminalTabView> create(AppModel& model, const AppTab& tab);

    Gtk::Widget& widget() override { return *this; }
    // Whether the pane showing this tab has the focus; active gives the terminal the focus.
    void setActive(bool active) override;

private:
    void refresh();

    std::shared_ptr<TerminalSession> session_;
    TerminalTabLogic logic_;
    TerminalHost host_;
    Gtk::Box panel_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Image symbol_;
    Gtk::Label message_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Button reconnect_{"Reconnect"};
    Gtk::Button closeTab_{"Close Tab"};
    bool active_ = false;
    ScopedConnection onStatus_;
};

}  // namespace brivane
