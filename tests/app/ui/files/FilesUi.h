// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the file-transfer desktop tests share: the names a pane's table shows, labels found by
// their text, and xdotool run against a window while the main loop keeps it answering.
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace brivane::test {

// The names the table of a file pane ("local-pane", "remote-pane") shows, top to bottom.
std::vector<std::string> tableNames(GtkWidget* pane);
// The first label below `root` (itself included) showing this text.
GtkWidget* labelWithText(GtkWidget* root, const std::string& text);
// Runs xdotool with these arguments and waits for it while the main loop runs.
void xdotool(const std::vector<std::string>& arguments);
// "--window", the window's X id, and a point of `widget` in the window's coordinates: its centre
// moved by (dx, dy).
std::vector<std::string> xdoPoint(Gtk::Window& window, GtkWidget* widget, int dx = 0, int dy = 0);
// The window's X id, as xdotool takes it.
std::string windowId(Gtk::Window& window);
// Whether the display is an X display with xdotool installed; the reason when not.
std::string xdotoolMissing();

}  // namespace brivane::test
