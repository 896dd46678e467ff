// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local pane's listing: a folder's direct entries, hidden ones included, in the order the
// file system gives them. Links are not followed: a link to a folder is a link, not a folder.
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
};

}  // namespace brivane
