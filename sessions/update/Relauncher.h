// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts the new copy once the old process has gone: a detached shell (its own session, standard
// streams on /dev/null) polls every 0.2 s until the process is gone, then execs the executable.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace brivane {

class Relauncher {
public:
    // The shell script; the executable's path reaches it as $0.
    static std::string script(pid_t pid);
    // False when the shell could not be started.
    static bool start(const std::filesystem::path& executable, pid_t pid);
};

}  // namespace brivane
