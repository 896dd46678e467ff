// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/UpdateSettings.h"

#include <adwaita.h>

#include "app/Symbols.h"

namespace brivane {

UpdateSettings::UpdateSettings() {
    page_ = adw_preferences_page_new();
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page_), "Updates");
    adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page_), Symbols::icon("arrow.down.circle").c_str());
    gtk_widget_set_name(page_, "updates");
}

}  // namespace brivane
