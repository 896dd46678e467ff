// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsPage.h"

#include <adwaita.h>

#include "app/Symbols.h"

namespace brivane {

GtkWidget* newSettingsPage(const char* title, std::string_view symbol, const char* name) {
    GtkWidget* page = adw_preferences_page_new();
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), title);
    adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), Symbols::icon(symbol).c_str());
    gtk_widget_set_name(page, name);
    return page;
}

}  // namespace brivane
