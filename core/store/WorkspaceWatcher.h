// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watches the folder of a workspace file and calls back once, half a second after the last of a
// burst of changes, on the main context. Destroying it stops the watch and any pending call.
#include <gio/gio.h>

#include <filesystem>
#include <functional>

#include "core/util/GObjectPtr.h"

namespace brivane {

class WorkspaceWatcher {
public:
    static constexpr unsigned kSettleMilliseconds = 500;

    // Null when the folder cannot be watched; the workspace is then simply not watched.
    static std::shared_ptr<WorkspaceWatcher> start(const std::filesystem::path& file, std::function<void()> onSettled);

    WorkspaceWatcher(GObjectPtr<GFileMonitor> monitor, std::function<void()> onSettled);
    ~WorkspaceWatcher();
    WorkspaceWatcher(const WorkspaceWatcher&) = delete;
    WorkspaceWatcher& operator=(const WorkspaceWatcher&) = delete;

private:
    static void onEvent(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self);
    static gboolean onSettle(gpointer self);

    GObjectPtr<GFileMonitor> monitor_;
    std::function<void()> onSettled_;
    gulong handler_ = 0;
    guint pending_ = 0;
};

}  // namespace brivane
