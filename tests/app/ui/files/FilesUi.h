// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the file-transfer desktop tests share: the names a pane's table shows, labels found by
// their text, and xdotool.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/ui/Xdo.h"

namespace brivane::test {

// The names the table of a file pane ("local-pane", "remote-pane") shows, top to bottom.
std::vector<std::string> tableNames(GtkWidget* pane);
// The first label below `root` (itself included) showing this text.
GtkWidget* labelWithText(GtkWidget* root, const std::string& text);

}  // namespace brivane::test
