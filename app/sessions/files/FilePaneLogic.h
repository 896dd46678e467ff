// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a file pane shows of its side of the model: the visible rows, the status line, the cell
// texts and symbols, and which items a row action (open, context menu, drag) is about.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/sftp/FileItem.h"
#include "sessions/sftp/FileTransferModel.h"

namespace brivane {

class FilePaneLogic {
public:
    static bool isHidden(const FileItem& item) { return !item.name.empty() && item.name.front() == '.'; }
    // The items in listing order, without hidden ones unless they are shown.
    static std::vector<FileItem> visible(const std::vector<FileItem>& items, bool showHidden);
    // The pane's error while it has one, else "3 items · 2 selected · 1 hidden".
    static std::string statusText(const FileTransferModel::Pane& pane, bool showHidden);

    // The symbol of the name cell: "folder.fill", "link" or "doc".
    static std::string symbol(const FileItem& item);
    // "—" for a folder, else the size in decimal units ("1.2 kB").
    static std::string sizeText(const FileItem& item);
    // Day, abbreviated month, two-digit year, hour and minute in the user's locale and time
    // zone; empty without a date.
    static std::string dateText(const FileItem& item);
    // The GDateTime pattern for a locale whose own date and time formats (nl_langinfo's D_FMT
    // and T_FMT) are these: their order of day, month and year, and 12 or 24 hours.
    static std::string dateFormat(std::string_view localeDate, std::string_view localeTime);

    // The rows an action on `row` is about: the whole selection when the row is in it, else the
    // row alone.
    static std::set<std::string> actedOn(const std::set<std::string>& selection, const std::string& row);
    // The items whose paths are in the set, in listing order.
    static std::vector<FileItem> listed(const std::vector<FileItem>& items, const std::set<std::string>& paths);
};

}  // namespace brivane
