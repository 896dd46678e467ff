// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local pane's listing: a folder's direct entries, hidden ones included, in the order the
// file system gives them. Links are not followed: a link to a folder is a link, not a folder.
#include <cstddef>
#include <string>
#include <vector>

#include "sessions/sftp/FileItem.h"

namespace brivane {

class LocalFs {
public:
    // Throws TransferError with the reason when the folder cannot be read.
    static std::vector<FileItem> list(const std::string& folder);
    // "drwxr-x---" from the permission bits; set-id and sticky bits are not shown.
    static std::string permString(unsigned mode, bool isDir);
    // How many entries below `folder` are neither files nor folders (links, pipes, devices): what
    // a recursive upload leaves out. Links are counted, not followed; 0 for anything but a folder.
    static std::size_t specialEntriesInside(const std::string& folder);
};

}  // namespace brivane
