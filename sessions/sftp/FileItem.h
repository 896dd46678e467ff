// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of a local or remote folder listing. `path` is the entry's identity: selections,
// drags and drops name entries by it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace brivane {

struct FileItem {
    std::string name;
    std::string path;
    bool isDir = false;
    std::int64_t size = 0;
    std::optional<std::chrono::system_clock::time_point> modified;
    // The long-listing form: drwxr-xr-x, or 11 characters for a remote entry with a trailing mark.
    std::string permissions;
    bool isLink = false;

    bool operator==(const FileItem&) const = default;
};

}  // namespace brivane
