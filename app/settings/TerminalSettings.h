// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Terminal pane of the Settings window. Its settings (idle time, connect timeout, closing
// on exit) come with the terminal sessions; until then the pane is an empty page.
#include <gtk/gtk.h>

namespace brivane {

class TerminalSettings {
public:
    TerminalSettings();
    GtkWidget* page() const { return page_; }

private:
    GtkWidget* page_ = nullptr;
};

}  // namespace brivane
