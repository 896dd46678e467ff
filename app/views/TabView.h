// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A view that fills one tab: a terminal, a file transfer, a remote desktop or a page. It lives as
// long as its tab shows the same session (hidden tabs keep running); the session panes place its
// widget and tell it whether it is the active tab of its pane.
#include <gtkmm/widget.h>

namespace brivane {

class TabView {
public:
    virtual ~TabView() = default;
    virtual Gtk::Widget& widget() = 0;
    // Whether this tab is the active one of its pane (the left pane, or the focused right one).
    virtual void setActive(bool active) { (void)active; }
};

}  // namespace brivane
