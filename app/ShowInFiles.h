// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows a file in the desktop's file manager, selected: org.freedesktop.FileManager1.ShowItems on
// the session bus, and when no file manager answers there, the folder that holds it opened with
// its default application.
#include <filesystem>

#include "core/records/Doc.h"

namespace brivane {

class ShowInFiles {
public:
    static void show(const std::filesystem::path& file);
    // The file a workspace's "Show in Files" reveals: its own, or for the built-in workspace the
    // "data.json" of the support folder.
    static std::filesystem::path workspaceFile(const Doc& doc);
};

}  // namespace brivane
