// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include <glib.h>

namespace brivane {

void AppDelegate::openFiles(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        g_log("Brivane", G_LOG_LEVEL_DEBUG, "workspace file handed over: %s", file.c_str());
        pending_.push_back(file);
    }
    openPending();
}

void AppDelegate::modelStarted(Opener opener) {
    opener_ = std::move(opener);
    openPending();
}

void AppDelegate::openPending() {
    if (!opener_) return;
    // The opener may hand more files over (a toast's action, say): take the list first.
    auto files = std::move(pending_);
    pending_.clear();
    for (const auto& file : files) opener_(file);
}

}  // namespace brivane
