// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Updates pane of the Settings window. It shows the updater's settings once the updater
// exists; until then it is an empty page.
#include <gtk/gtk.h>

namespace brivane {

class UpdateSettings {
public:
    UpdateSettings();
    GtkWidget* page() const { return page_; }

private:
    GtkWidget* page_ = nullptr;
};

}  // namespace brivane
