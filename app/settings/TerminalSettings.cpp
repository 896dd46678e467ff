// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/TerminalSettings.h"

#include "app/settings/SettingsPage.h"

namespace brivane {

TerminalSettings::TerminalSettings() {
    page_ = newSettingsPage("Terminal", "terminal", "terminal");
}

}  // namespace brivane
