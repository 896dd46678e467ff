// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/update/Relauncher.h"

#include <glib.h>
#include <unistd.h>

namespace brivane {

std::string Relauncher::script(pid_t pid) {
    return "while kill -0 " + std::to_string(pid) + " 2>/dev/null; do sleep 0.2; done; exec \"$0\"";
}

bool Relauncher::start(const std::filesystem::path& executable, pid_t pid) {
    const std::string code = script(pid);
    const gchar* argv[] = {"/bin/sh", "-c", code.c_str(), executable.c_str(), nullptr};
    // Without DO_NOT_REAP_CHILD GLib forks twice, so the shell is nobody's child and outlives us.
    return g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                         GSpawnFlags(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                         [](gpointer) { setsid(); }, nullptr, nullptr, nullptr);
}

}  // namespace brivane
