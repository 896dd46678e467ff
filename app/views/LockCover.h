// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the locked pane covers the session panes: only the active tab decides. The SSH keys,
// plug-ins and help pages and the tabs of unsaved Quick Connect connections stay usable while
// the workspaces are locked; the credentials page and saved connections' tabs are covered.
#include "core/model/AppModel.h"

namespace brivane {

class LockCover {
public:
    // The active tab shows something the lock does not cover.
    static bool isAppTab(const AppModel& model);
    // A tab is active and the lock would cover it.
    static bool sessionTabInFront(const AppModel& model);
};

}  // namespace brivane
