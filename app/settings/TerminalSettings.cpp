// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/TerminalSettings.h"

#include <adwaita.h>

#include "app/Symbols.h"

namespace brivane {

TerminalSettings::TerminalSettings() {
    page_ = adw_preferences_page_new();
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page_), "Terminal");
    adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page_), Symbols::icon("terminal").c_str());
    gtk_widget_set_name(page_, "terminal");
}

}  // namespace brivane
