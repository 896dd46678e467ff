// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/FileMtime.h"

#include <sys/stat.h>

namespace brivane {

std::optional<std::chrono::system_clock::time_point> fileMtime(const std::filesystem::path& path) {
    struct stat st {};
    // Any stat failure, such as a missing file, gives nullopt.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds are added as durations, then cast to the clock's own tick, which may
    // be coarser than a nanosecond.
    auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace brivane
