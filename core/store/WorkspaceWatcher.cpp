// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/store/WorkspaceWatcher.h"

namespace brivane {

// Watches the parent folder rather than the file, so the watch still works after the file is
// replaced through a rename.
std::shared_ptr<WorkspaceWatcher> WorkspaceWatcher::start(const std::filesystem::path& file,
                                                          std::function<void()> onSettled) {
    auto folder = adopt(g_file_new_for_path(file.parent_path().c_str()));
    GError* error = nullptr;
    GFileMonitor* monitor = g_file_monitor_directory(folder.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
    // Takes ownership of any error so it is freed on every return path.
    GErrorPtr owned(error);
    if (!monitor) return nullptr;
    return std::make_shared<WorkspaceWatcher>(adopt(monitor), std::move(onSettled));
}

WorkspaceWatcher::WorkspaceWatcher(GObjectPtr<GFileMonitor> monitor, std::function<void()> onSettled)
    : monitor_(std::move(monitor)), onSettled_(std::move(onSettled)) {
    // `this` is passed raw, so the handler must be disconnected before the watcher is destroyed,
    // which the destructor does.
    handler_ = g_signal_connect(monitor_.get(), "changed", G_CALLBACK(&WorkspaceWatcher::onEvent), this);
}

WorkspaceWatcher::~WorkspaceWatcher() {
    // A pending timeout is removed first, so onSettle never runs on a destroyed watcher.
    if (pending_) g_source_remove(pending_);
    if (handler_) g_signal_handler_disconnect(monitor_.get(), handler_);
    g_file_monitor_cancel(monitor_.get());
}

void WorkspaceWatcher::onEvent(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
    auto* watcher = static_cast<WorkspaceWatcher*>(self);
    // A burst of events leads to one check after the last of them.
    if (watcher->pending_) g_source_remove(watcher->pending_);
    // Each event restarts the 500 ms timer, so events at 0, 200 and 600 ms call back once, at 1100
    // ms.
    watcher->pending_ = g_timeout_add(kSettleMilliseconds, &WorkspaceWatcher::onSettle, self);
}

gboolean WorkspaceWatcher::onSettle(gpointer self) {
    auto* watcher = static_cast<WorkspaceWatcher*>(self);
    // Cleared before the callback because G_SOURCE_REMOVE ends this source, so the destructor must
    // not remove it again.
    watcher->pending_ = 0;
    // The callback may close the workspace and destroy this watcher; keep the function alive.
    auto callback = watcher->onSettled_;
    if (callback) callback();
    return G_SOURCE_REMOVE;
}

}  // namespace brivane
