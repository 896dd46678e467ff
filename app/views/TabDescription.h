// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a tab chip shows for a tab: its title, the symbol of its icon, and whether it carries the
// green session dot (every session and file-transfer chip does, whatever the session's state).
#include <string>

#include "core/model/AppTab.h"
#include "core/records/Enums.h"

namespace brivane {

class AppModel;

struct TabLook {
    std::string title;
    std::string symbol;
    bool dot = false;
    bool operator==(const TabLook&) const = default;
};

class TabDescription {
public:
    static TabLook describe(const AppTab& tab, const AppModel& model);
    // The symbol that stands for a connection's protocol wherever it is drawn.
    static std::string protocolSymbol(Proto proto);
};

}  // namespace brivane
