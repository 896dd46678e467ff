// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A home folder of its own for one test: HOME, and XDG_DATA_HOME where the Trash lives, point
// into a fresh temporary folder until destroyed, so nothing touches the real ones.
#include <glib.h>

#include <filesystem>

#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace brivane::test {

class TempHome {
public:
    TempHome() { std::filesystem::create_directories(home()); }

    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path home() const { return dir_ / "home"; }
    std::filesystem::path ssh() const { return home() / ".ssh"; }
    std::filesystem::path data() const { return dir_ / "data"; }

    // GLib keeps the first home and data folders it reads for the whole process: true when it
    // reads these, as when a test runs alone in its process (ctest runs each so).
    bool glibUsesIt() const {
        return g_get_home_dir() == home().string() && g_get_user_data_dir() == data().string();
    }

private:
    TempDir dir_;
    EnvGuard home_{"HOME", home().string()};
    EnvGuard data_{"XDG_DATA_HOME", data().string()};
};

}  // namespace brivane::test
