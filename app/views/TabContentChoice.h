// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which view fills a tab, from its kind and the sessions the model holds for it. A session tab
// whose session is gone shows a clear area while its connection exists, and nothing after.
#include "core/model/AppTab.h"

namespace brivane {

class AppModel;

enum class TabContentKind { terminal, transfer, remote, keys, plugins, help, credentials, clear, nothing };

class TabContentChoice {
public:
    static TabContentKind choose(const AppTab& tab, const AppModel& model);
};

}  // namespace brivane
