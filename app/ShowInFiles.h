// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows a file in the desktop's file manager, selected: org.freedesktop.FileManager1.ShowItems on
// the session bus, and when no file manager answers there, the folder that holds it opened with
// its default application.
#include <filesystem>

namespace brivane {

class ShowInFiles {
public:
    static void show(const std::filesystem::path& file);
};

}  // namespace brivane
