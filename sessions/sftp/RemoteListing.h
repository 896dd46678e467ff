// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the output of the batch "cd <folder>", "pwd", "ls -la" into entries. Lines that are not
// long-listing lines (sftp's command echoes, "total", the working-directory line) are skipped,
// and so are "." and "..". With BRIVANE_DEBUG set, every line is first printed as "LS|<line>|".
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sessions/sftp/FileItem.h"

namespace brivane {

class RemoteListing {
public:
    // The folder as the server resolved it ("Remote working directory: …"; else the one asked
    // for) and its entries in the order printed.
    std::string path;
    std::vector<FileItem> items;

    static RemoteListing parse(const std::vector<std::string>& lines, const std::string& askedPath);
    static RemoteListing parse(const std::vector<std::string>& lines, const std::string& askedPath,
                               std::chrono::system_clock::time_point now);

    // "Jan  5 12:34" (this year, or last year when that lies more than a day ahead of `now`) or
    // "Jan  5  2023" (midnight), in the local time zone; absent when the text is neither.
    static std::optional<std::chrono::system_clock::time_point> parseDate(const std::string& text,
                                                                          std::chrono::system_clock::time_point now);
};

}  // namespace brivane
