// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/ReadFileBytes.h"

#include <fcntl.h>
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fail(errno);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            throw fail(error);
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return bytes;
}

}  // namespace brivane
