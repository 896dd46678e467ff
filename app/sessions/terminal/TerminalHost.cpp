// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/terminal/TerminalHost.h"

#include "app/sessions/terminal/BrivaneTerminalView.h"
#include "core/util/RunAfter.h"

namespace brivane {

TerminalHost::TerminalHost(BrivaneTerminalView& view) : view_(view) {
    GtkWidget* terminal = view_.widget();
    // A tab rebuilt for the same session takes the terminal over from the old host.
    if (GtkWidget* parent = gtk_widget_get_parent(terminal); parent && GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), terminal);
    gtk_widget_set_margin_start(terminal, 6);
    gtk_widget_set_margin_top(terminal, 4);
    gtk_box_append(GTK_BOX(gobj()), terminal);
    set_hexpand(true);
    set_vexpand(true);
    view_.applyTheme();
    // Once placed, the theme again: the margin takes the terminal's colour.
    runAfter(std::chrono::milliseconds(0), [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) view_.applyTheme();
    });
}

TerminalHost::~TerminalHost() {
    // The session keeps its terminal for the next tab that shows it.
    GtkWidget* terminal = view_.widget();
    if (gtk_widget_get_parent(terminal) == GTK_WIDGET(gobj())) gtk_box_remove(GTK_BOX(gobj()), terminal);
}

void TerminalHost::focusTerminal() { gtk_widget_grab_focus(view_.widget()); }

}  // namespace brivane
