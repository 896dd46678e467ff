// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private folder for our sockets (askpass, SFTP control masters): $XDG_RUNTIME_DIR when it
// is a folder only we can use, else /tmp/brivane-<uid>, made with mode 0700 and checked to be
// ours and not a link before every use. Throws StoreError with the reason when neither serves.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace brivane {

class RuntimeDir {
public:
    // The folder for this process's user, from the process environment.
    static std::filesystem::path path();
    // The same choice with its inputs given: the XDG_RUNTIME_DIR value (absent when unset),
    // the shared temporary folder and the user id.
    static std::filesystem::path path(const std::optional<std::string>& xdgRuntimeDir,
                                      const std::filesystem::path& sharedTemp, uid_t uid);
};

}  // namespace brivane
