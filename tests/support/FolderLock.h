// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds flock on a folder while it lives, so concurrent runs take turns with a shared test
// account (the test sshd's second user): waits up to two minutes for the lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace brivane::test {

class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        using namespace std::chrono_literals;
        for (auto end = std::chrono::steady_clock::now() + 120s; fd_ >= 0;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (std::chrono::steady_clock::now() > end) return;
            std::this_thread::sleep_for(50ms);
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

}  // namespace brivane::test
