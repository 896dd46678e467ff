// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order of a file pane's rows: each column's own comparison, and folders above everything
// else whatever the column and direction. The table sorts by folders first (never reversed),
// then by the clicked column (reversed when descending); ties keep the listing order.
#include <cstdint>

#include "sessions/sftp/FileItem.h"

namespace brivane {

enum class FileColumn { name, size, modified, permissions };

class FileRowOrder {
public:
    // Negative, zero or positive, ascending by that column's key.
    static int compare(FileColumn column, const FileItem& a, const FileItem& b);
    // Negative when only `a` is a folder, positive when only `b` is, else zero.
    static int foldersFirst(const FileItem& a, const FileItem& b);
    // The size column's key: -1 for every folder, so they sort together.
    static std::int64_t sizeKey(const FileItem& item) { return item.isDir ? -1 : item.size; }
};

}  // namespace brivane
