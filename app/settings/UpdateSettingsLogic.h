// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of the Updates pane: where updates come from, the running version and when the last
// check got an answer.
#include <chrono>
#include <optional>
#include <string>

namespace brivane {

class UpdateSettingsLogic {
public:
    // "Updates come from <host>/<repo>. You choose when to install them."
    static std::string caption(const std::string& source);
    // The version, or "development build" when there is none.
    static std::string versionText(const std::string& current);
    // The local date and time, month abbreviated ("5 Jan 2026, 15:04"); none before the first answer.
    static std::optional<std::string> lastCheckedText(const std::optional<std::chrono::system_clock::time_point>& when);
};

}  // namespace brivane
