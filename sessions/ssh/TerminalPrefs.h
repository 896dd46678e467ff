// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings of SSH terminals and their defaults. Every reader registers the defaults first,
// so an unset value reads as its default; stored values are never changed by registering.
#include "core/settings/Settings.h"

namespace brivane {

class TerminalPrefs {
public:
    // Minutes without typing and output after which a session is closed; 0 or less: never.
    static constexpr const char* kIdleMinutesKey = "sshIdleMinutes";
    // ssh's ConnectTimeout in seconds; values below 1 count as 1, beyond what ssh takes as that.
    static constexpr const char* kConnectTimeoutKey = "sshConnectTimeout";
    // Close the tab when ssh exits with 0 and the application did not stop it.
    static constexpr const char* kCloseOnExitKey = "sshCloseOnExit";

    static void registerDefaults(Settings& settings);
};

}  // namespace brivane
