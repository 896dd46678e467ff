// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One workspace file read into its state on a worker thread, begun before anyone asks for it: at
// start the built-in workspace is read while GTK gets its window ready, and the store takes the
// result when it loads. What is taken is always what the file holds then: a file changed or
// replaced since it was read is not answered, and the caller reads it itself.
//
//   WorkspaceReadAhead ahead(Store::supportDir() / "data.json", &Store::readLocalFile);
//   ...
//   DocPtr state = ahead.take(file);
//   if (!state) state = Store::readLocalFile(file);
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "core/store/DocState.h"

namespace brivane {

class WorkspaceReadAhead {
public:
    // Reads a file into a new state; throws what the caller should see.
    using Reader = std::function<DocPtr(const std::filesystem::path& file)>;

    WorkspaceReadAhead(std::filesystem::path file, Reader read);
    ~WorkspaceReadAhead();
    WorkspaceReadAhead(const WorkspaceReadAhead&) = delete;
    WorkspaceReadAhead& operator=(const WorkspaceReadAhead&) = delete;

    // Waits for the read. The state when `file` is the file read and it has not changed since,
    // or rethrows what reading it threw; null when it is another file, changed, missing, or
    // taken before.
    DocPtr take(const std::filesystem::path& file);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Identity& other) const;
    };
    static std::optional<Identity> identify(const std::filesystem::path& file);
    void run();

    const std::filesystem::path file_;
    const Reader read_;
    std::optional<Identity> identity_;  // when it stayed the same file during the read
    DocPtr state_;
    std::exception_ptr error_;
    bool taken_ = false;
    std::thread thread_;
};

}  // namespace brivane
