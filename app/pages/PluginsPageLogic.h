// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Plugins page's own texts and its "Built into the system" section: the terminal, and the
// system's tools each connection type relies on, each with where it was found or that it was not.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivane {

class PluginsPageLogic {
public:
    struct Tool {
        std::string name;
        std::string symbol;
        std::string about;
        // Where the tool is; nothing when it is not on this computer. Looked up at every redraw.
        std::function<std::optional<std::string>()> locate;
    };
    struct ToolRow {
        std::string name;
        std::string symbol;
        std::string basedOn;  // empty: none
        std::string about;
        std::string status;
        bool good = false;
    };

    static constexpr const char* kHomebrewSite = "brew.sh";
    static constexpr const char* kHomebrewAddress = "https://brew.sh";
    static constexpr const char* kNotFound = "Not found on this computer";

    // "Brivane <version>", "dev" for a build without one.
    static std::string versionText(const std::string& version);
    static std::string homebrewNotice();
    static std::string homebrewButton();

    // The system's tools of the section, after the terminal.
    static const std::vector<Tool>& systemTools();
    // The terminal's row first, then one row per tool, as found now.
    static std::vector<ToolRow> builtInRows(const std::vector<Tool>& tools);
};

}  // namespace brivane
