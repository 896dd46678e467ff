// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/AtomicWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <optional>
#include <utility>

#include "core/records/StoreError.h"
#include "core/util/CurlyQuoted.h"

namespace brivane {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void throwWriteError(const fs::path& destination, int error) {
    throw StoreError("The file " + curlyQuoted(destination.filename().string()) + " couldn't be saved: " +
                     std::strerror(error) + ".");
}

// The file a chain of symbolic links ends at; the path itself when it is no link.
fs::path followLinks(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The process id in a temporary name of `fileName` (".<fileName>.<pid>.tmp"), if it is one.
std::optional<pid_t> leftoverPid(std::string_view name, std::string_view fileName) {
    if (!name.starts_with('.') || !name.ends_with(".tmp")) return std::nullopt;
    name.remove_prefix(1);
    name.remove_suffix(4);
    if (!name.starts_with(fileName) || name.size() < fileName.size() + 2 || name[fileName.size()] != '.')
        return std::nullopt;
    const std::string_view digits = name.substr(fileName.size() + 1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
    return pid;
}

// Removes temporary files that writers of `fileName` which have since ended (killed, crashed)
// left in `folder`. Files of running writers, and anything not ours or not a file, stay.
void removeLeftovers(const fs::path& folder, const std::string& fileName) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const auto pid = leftoverPid(entry->d_name, fileName);
        if (!pid || *pid == ::getpid()) continue;
        if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (st.st_uid != ::geteuid() || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

void writeAtomic(const std::string& data, const fs::path& destination, mode_t mode) {
    const fs::path target = followLinks(destination);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throwWriteError(destination, ec.value());

    removeLeftovers(folder, target.filename().string());
    const fs::path temp =
        folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temp.c_str(), flags, mode & 07777);
    if (fd < 0 && errno == EEXIST) {
        // A leftover of an earlier run with our process id; unlink removes a link, never its target.
        ::unlink(temp.c_str());
        fd = ::open(temp.c_str(), flags, mode & 07777);
    }
    if (fd < 0) throwWriteError(destination, errno);
    FileDescriptor file(fd);

    auto fail = [&](int error) {
        ::unlink(temp.c_str());
        throwWriteError(destination, error);
    };
    // The umask may have narrowed the mode; set it before the first byte goes in.
    if (::fchmod(file.get(), mode & 07777) != 0) fail(errno);
    if (!writeAll(file.get(), data)) fail(errno);
    if (::fsync(file.get()) != 0) fail(errno);
    if (::close(file.release()) != 0) fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);

    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace brivane
