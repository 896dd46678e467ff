// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One page of the Settings window, shown as a tab with its title and symbol, and its notes.
#include <gtk/gtk.h>

#include <string_view>

namespace brivane {

GtkWidget* newSettingsPage(const char* title, std::string_view symbol, const char* name);
// A small, dimmed line under a list.
GtkWidget* newCaptionLabel(const char* text);

}  // namespace brivane
