// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One chip of the tab strip: the session dot, the symbol, the title on one line and, on tab chips,
// a small close button. The active chip takes the panes' paper colour with rounded top corners;
// an inactive one ends in a short divider. The strip attaches clicks, drags and the menu.
#include <gtkmm.h>

#include <optional>

#include "app/views/TabDescription.h"

namespace brivane {

class TabChip : public Gtk::Overlay {
public:
    // No tab: the Overview chip.
    explicit TabChip(std::optional<TabId> tab);

    void show(const TabLook& look, bool active);
    const std::optional<TabId>& tab() const { return tab_; }
    bool active() const { return active_; }
    std::string title() const { return title_.get_text().raw(); }
    Gtk::Button& closeButton() { return close_; }
    // Whether a point of the chip lies on its close button.
    bool onCloseButton(double x, double y);

private:
    const std::optional<TabId> tab_;
    bool active_ = false;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Box dot_;
    Gtk::Image icon_;
    Gtk::Label title_;
    Gtk::Button close_;
    Gtk::Separator separator_{Gtk::Orientation::VERTICAL};
};

}  // namespace brivane
