// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The column of a full-page tab: its content, at most 1000 pixels wide and centred, scrolling up
// and down. Pages append their parts to `content()`.
#include <gtkmm.h>

namespace brivane {

class ClampedColumn : public Gtk::ScrolledWindow {
public:
    ClampedColumn();
    ~ClampedColumn() override;

    Gtk::Box& content() { return content_; }

private:
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    GtkWidget* clamp_ = nullptr;  // owned by the scrolled window
};

}  // namespace brivane
