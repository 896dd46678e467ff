// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows local files in the desktop's file manager, selected (org.freedesktop.FileManager1
// ShowItems on the session bus); without one, opens the folder that holds the first of them.
#include <functional>
#include <string>
#include <vector>

namespace brivane {

class ShowInFiles {
public:
    // `failed` gets one sentence when neither works; it may run after this returns.
    static void show(const std::vector<std::string>& paths, std::function<void(const std::string&)> failed);
    // Opens the folder that holds `path` in its default application.
    static void openFolderOf(const std::string& path, const std::function<void(const std::string&)>& failed);
};

}  // namespace brivane
