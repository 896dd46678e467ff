// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the SSH keys page decides without drawing: which connections a key can be installed on,
// the connection picked in each key's row, when that row's "Install" is enabled, and what an
// import reports. The page keeps one for as long as it is shown.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Conn.h"

namespace brivane {

class KeysPageLogic {
public:
    // A toast for the model to show.
    struct Notice {
        std::string text;
        bool error = false;
    };

    // The SSH connections among `connections`, in their order; others are never offered.
    static std::vector<Conn> installTargets(const std::vector<Conn>& connections);

    // The connection id picked in a key's row; empty when none ("Choose…").
    std::string target(const std::string& keyName) const;
    void pick(const std::string& keyName, std::string connectionId);
    // One running installation disables every row.
    bool installEnabled(const std::string& keyName, bool installing) const;

    // Imports the file chosen in the open panel (absent: cancelled, nothing to report). A notice
    // that is not an error means the key list must be read again before it is shown.
    static std::optional<Notice> importKey(const std::optional<std::filesystem::path>& chosen);

private:
    std::map<std::string, std::string> target_;
};

}  // namespace brivane
