// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/process/RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/records/StoreError.h"

namespace brivane {
namespace fs = std::filesystem;

namespace {

// Why the folder can't hold our sockets; empty when it is a real folder of `uid` that no other
// user can enter. lstat, so a link planted in the shared folder is never followed.
std::string privateFolderProblem(const fs::path& folder, uid_t uid) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != uid) return "it belongs to another user";
    if ((st.st_mode & 077) != 0) return "other users can open it";
    return {};
}

}  // namespace

fs::path RuntimeDir::path() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    return path(xdg ? std::optional<std::string>(xdg) : std::nullopt, fs::temp_directory_path(), ::geteuid());
}

fs::path RuntimeDir::path(const std::optional<std::string>& xdgRuntimeDir, const fs::path& sharedTemp, uid_t uid) {
    if (xdgRuntimeDir && fs::path(*xdgRuntimeDir).is_absolute() && privateFolderProblem(*xdgRuntimeDir, uid).empty())
        return *xdgRuntimeDir;

    const fs::path folder = sharedTemp / ("brivane-" + std::to_string(uid));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const std::string reason = std::strerror(errno);
        throw StoreError("Brivane can't create its private folder " + folder.string() + ": " + reason + ".");
    }
    if (std::string problem = privateFolderProblem(folder, uid); !problem.empty())
        throw StoreError("Brivane can't use its private folder " + folder.string() + ": " + problem + ".");
    return folder;
}

}  // namespace brivane
