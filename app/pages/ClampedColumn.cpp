// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pages/ClampedColumn.h"

#include <adwaita.h>

namespace brivane {

ClampedColumn::ClampedColumn() : clamp_(adw_clamp_new()) {
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp_), 1000);
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp_), 700);
    adw_clamp_set_child(ADW_CLAMP(clamp_), GTK_WIDGET(content_.gobj()));
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    gtk_scrolled_window_set_child(gobj(), clamp_);
}

ClampedColumn::~ClampedColumn() {
    // The clamp holds the content by its C reference; take it out before the content goes.
    adw_clamp_set_child(ADW_CLAMP(clamp_), nullptr);
}

}  // namespace brivane
