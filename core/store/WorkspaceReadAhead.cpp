// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/store/WorkspaceReadAhead.h"

namespace brivane {

// Two stats describe the same unchanged file only when device, inode, size and both the
// modification and change times agree to the nanosecond.
bool WorkspaceReadAhead::Identity::operator==(const Identity& other) const {
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
           same(changed, other.changed);
}

// thread_ is declared last, so file_ and read_ are already set when run() starts on the new
// thread.
WorkspaceReadAhead::WorkspaceReadAhead(std::filesystem::path file, Reader read)
    : file_(std::move(file)), read_(std::move(read)), thread_([this] { run(); }) {}

// Joins rather than detaches, since run writes into members of this object.
WorkspaceReadAhead::~WorkspaceReadAhead() {
    if (thread_.joinable()) thread_.join();
}

std::optional<WorkspaceReadAhead::Identity> WorkspaceReadAhead::identify(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

void WorkspaceReadAhead::run() {
    const auto before = identify(file_);
    // A missing file leaves identity_ empty, so take answers null.
    if (!before) return;
    try {
        state_ = read_(file_);
    } catch (...) {
        error_ = std::current_exception();
    }
    // Written to while it was read: what was read may be half of either.
    if (identify(file_) == before) identity_ = before;
}

DocPtr WorkspaceReadAhead::take(const std::filesystem::path& file) {
    if (thread_.joinable()) thread_.join();
    // The file is checked again here, so a change after the read also gives null; taken_ makes any
    // later call return null.
    if (taken_ || file != file_ || !identity_ || identify(file_) != identity_) return nullptr;
    taken_ = true;
    // A stored error is rethrown only once, since taken_ is already set.
    if (error_) std::rethrow_exception(error_);
    return std::move(state_);
}

}  // namespace brivane
