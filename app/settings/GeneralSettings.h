// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The General pane of the Settings window: the appearance, stored under "appearance".
#include <gtk/gtk.h>

#include "core/util/ScopedConnection.h"

namespace brivane {

class Settings;

class GeneralSettings {
public:
    explicit GeneralSettings(Settings& settings);
    GtkWidget* page() const { return page_; }

private:
    static void onSelected(GObject* row, GParamSpec*, gpointer self);
    void showStored();

    Settings& settings_;
    GtkWidget* page_ = nullptr;
    GtkWidget* row_ = nullptr;
    ScopedConnection onChanged_;  // the main menu's picker edits the same setting
};

}  // namespace brivane
