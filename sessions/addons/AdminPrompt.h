// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asking for an administrator password when a Homebrew step runs sudo: "admin-askpass.sh" in the
// support folder is sudo's askpass program, and runs this executable in its admin-prompt mode,
// which shows our own password dialog and prints what was typed (exit 0), or exits 1 on Cancel.
#include <filesystem>
#include <optional>
#include <string>

namespace brivane {

class AdminPrompt {
public:
    // Set by the script for the executable it starts; chooses the mode at start.
    static constexpr const char* kModeVariable = "BRIVANE_ADMIN_PROMPT";
    static constexpr const char* kFileName = "admin-askpass.sh";
    static constexpr const char* kTitle = "Brivane";
    static constexpr const char* kMessage =
        "Brivane needs an administrator password to finish installing or removing an add-on.";

    // Whether this process was started as the admin prompt.
    static bool requested();

    // "#!/bin/sh", a line feed, and the line that runs `executable` in the admin-prompt mode;
    // no line feed at the end.
    static std::string scriptText(const std::string& executable);
    // Writes the script into `folder` (made when missing) unless it already holds exactly that
    // text, and gives it mode 0700 either way; its path, or nothing when it cannot be written.
    static std::optional<std::filesystem::path> writeScript(const std::filesystem::path& folder,
                                                            const std::string& executable);
};

}  // namespace brivane
