// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/ReadFileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/records/StoreError.h"
#include "core/util/CurlyQuoted.h"

namespace brivane {

std::string readFileBytes(const std::filesystem::path& path) {
    const std::string name = curlyQuoted(path.filename().string());
    const auto fail = [&](int error) -> StoreError {
        if (error == ENOENT || error == ENOTDIR)
            return StoreError("The file " + name + " couldn't be opened because there is no such file.");
        if (error == EACCES || error == EPERM)
            return StoreError("The file " + name + " couldn't be opened because you don't have permission to view it.");
        return StoreError("The file " + name + " couldn't be opened.");
    };
    // Non-blocking open and a regular-file check: a FIFO or a device never hangs or floods us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw fail(EINVAL);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Read straight into a string of the file's size (one byte more, so the end is seen without
    // growing it); a file that grows meanwhile is still read to its end.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            throw fail(error);
        }
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
    }
    bytes.resize(used);
    ::close(fd);
    return bytes;
}

std::optional<std::string> readFileBytesIfAny(const std::filesystem::path& path) {
    try {
        return readFileBytes(path);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

}  // namespace brivane
