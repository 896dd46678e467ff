// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one store of workspaces and the application's state files. Its static file operations
// (support folder, atomic writes, JSON reading, modification times) serve every store file.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace brivane {

class Store {
public:
    using Clock = std::chrono::system_clock;

    // `$BRIVANE_HOME` when set (even empty), else `$XDG_DATA_HOME/Brivane`. Fixed at first use;
    // `setSupportDir` before that decides it for the whole process. Nothing is created here.
    static std::filesystem::path supportDir();
    static void setSupportDir(const std::filesystem::path& folder);

    // Writes `data` to a temporary file beside the destination with `mode` from its creation,
    // flushes it, then renames it over the destination. A symbolic link at the destination stays:
    // the file it points to is replaced. On failure the destination is untouched.
    static void writeAtomic(const std::string& data, const std::filesystem::path& destination, mode_t mode);

    // The top-level JSON object of a file; throws StoreError on read or parse failure, and with
    // "<name> is not valid JSON." when the top level is an array.
    static nlohmann::json readJSON(const std::filesystem::path& path);

    // The file's modification time (nanosecond resolution), absent when it cannot be read.
    static std::optional<Clock::time_point> mtime(const std::filesystem::path& path);
};

}  // namespace brivane
