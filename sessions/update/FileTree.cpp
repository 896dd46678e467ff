// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/update/FileTree.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sessions/update/UpdateError.h"

namespace brivane {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const std::string& what, int code) {
    throw UpdateError(what + " (" + std::strerror(code) + ").");
}

void copyFile(const fs::path& from, const fs::path& to, mode_t mode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) fail("Couldn't read the new Brivane", errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        fail("Couldn't copy the new Brivane beside the old one", code);
    }
    char buffer[64 * 1024];
    int code = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            code = errno;
            break;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got && !code;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) code = errno;
            else done += put;
        }
        if (code) break;
    }
    if (!code && ::fchmod(out, mode & 07777) != 0) code = errno;
    if (::close(out) != 0 && !code) code = errno;
    ::close(in);
    if (code) fail("Couldn't copy the new Brivane beside the old one", code);
}

void copyInto(const fs::path& from, const fs::path& to) {
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0) fail("Couldn't read the new Brivane", errno);
    if (S_ISLNK(status.st_mode)) {
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 1);
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0) fail("Couldn't read the new Brivane", errno);
        if (::symlink(std::string(target.data(), static_cast<std::size_t>(length)).c_str(), to.c_str()) != 0)
            fail("Couldn't copy the new Brivane beside the old one", errno);
    } else if (S_ISDIR(status.st_mode)) {
        if (::mkdir(to.c_str(), 0700) != 0) fail("Couldn't copy the new Brivane beside the old one", errno);
        std::error_code error;
        for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
            copyInto(it->path(), to / it->path().filename());
        if (error) fail("Couldn't read the new Brivane", error.value());
        if (::chmod(to.c_str(), status.st_mode & 07777) != 0) fail("Couldn't copy the new Brivane beside the old one", errno);
    } else if (S_ISREG(status.st_mode)) {
        copyFile(from, to, status.st_mode);
    }
    // Nothing else reaches here: the package was unpacked with files, folders and links only.
}

}  // namespace

bool FileTree::remove(const fs::path& path) noexcept {
    try {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error) return error == std::errc::no_such_file_or_directory;
        if (fs::is_directory(status)) {
            // A read-only folder of ours would keep its entries.
            ::chmod(path.c_str(), 0700);
            std::vector<fs::path> entries;
            for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
                entries.push_back(it->path());
            for (const fs::path& entry : entries) remove(entry);
        }
        fs::remove(path, error);
        return !error;
    } catch (...) {
        return false;
    }
}

void FileTree::copy(const fs::path& from, const fs::path& to) { copyInto(from, to); }

void FileTree::exchange(const fs::path& staged, const fs::path& target) {
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        fail("Couldn't put the new Brivane in place", errno);
    // The file system can't swap: move the old copy aside, the new one in, and the old one to
    // the staged name, so that the caller finds it where it would after a swap.
    fs::path aside = target;
    aside.replace_filename("." + target.filename().string() + "-old");
    FileTree::remove(aside);
    if (::rename(target.c_str(), aside.c_str()) != 0) fail("Couldn't put the new Brivane in place", errno);
    if (::rename(staged.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::rename(aside.c_str(), target.c_str());
        fail("Couldn't put the new Brivane in place", code);
    }
    ::rename(aside.c_str(), staged.c_str());
}

}  // namespace brivane
