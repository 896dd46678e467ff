// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/UpdateSettings.h"

#include "app/settings/SettingsPage.h"

namespace brivane {

UpdateSettings::UpdateSettings() {
    page_ = newSettingsPage("Updates", "arrow.down.circle", "updates");
}

}  // namespace brivane
