// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two sidebar menu entries that do a little work of their own instead of calling one model
// command: Duplicate and the file that Show in Files reveals.
#include <filesystem>
#include <string>

#include "core/records/Doc.h"

namespace brivane {

class AppModel;

class SidebarCommands {
public:
    // Copies the connection in its workspace, then selects the copy; a failure to save shows the
    // store's sentence as an error toast.
    static void duplicate(AppModel& model, const std::string& connId);
    // The workspace's file; for the built-in workspace, its "data.json" in the support folder.
    static std::filesystem::path revealedFile(const Doc& doc);
};

}  // namespace brivane
