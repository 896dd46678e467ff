// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole folders moved as one: copied with their modes and links, swapped in one step, removed.
// Links are never followed.
#include <filesystem>

namespace brivane {

class FileTree {
public:
    // Removes a folder (or file, or link) and everything in it, making folders writable on the
    // way when they are ours but read-only. Never throws; false when something stayed.
    static bool remove(const std::filesystem::path& path) noexcept;

    // Copies `from` to the new path `to`: files with their modes, links as links, folders with
    // their modes (set once their content is in). Throws UpdateError naming the reason.
    static void copy(const std::filesystem::path& from, const std::filesystem::path& to);

    // Swaps two paths in one step (renameat2 with RENAME_EXCHANGE); where the file system refuses
    // that, with two renames. Afterwards `staged` holds what `target` held. Throws UpdateError.
    static void exchange(const std::filesystem::path& staged, const std::filesystem::path& target);
};

}  // namespace brivane
