// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads sftp's listing of a folder into entries. sftp prints names as they are, line feeds
// included, so a name alone could print lines that read as entries of their own. The folder is
// therefore listed twice in one batch, long ("ls -la") and names only ("ls -1a"), parted by
// comments carrying a random marker no name can know: a line of a name is the same in both, a
// line that starts an entry is not, and every entry takes its exact name from the names-only
// listing. "." and ".." are skipped. With BRIVANE_DEBUG set, every line is first printed as
// "LS|<line>|".
//
//   client.run({"cd " + q(folder), "pwd", RemoteListing::longMark(marker), "ls -la",
//               RemoteListing::namesMark(marker), "ls -1a"})   // then parse() its output
#include <chrono>
#include <functional>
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
    // Why the rows can't be trusted to stand for one entry each (a path listed twice, output that
    // belongs to no entry), as the sentence the pane shows; empty for a sound listing. Nothing
    // may be deleted or renamed from a damaged listing.
    std::string damage;
    // The two forms don't line up (a line more in one, or another name on a line): the folder
    // changed between them, or the output is damaged. Listing again tells which.
    bool formsDisagree = false;

    // How often read() lists a folder whose forms disagree or that lists damaged.
    static constexpr int kAttempts = 4;

    // The comments before "ls -la" and before "ls -1a"; `marker` is random, new for each listing.
    static std::string longMark(const std::string& marker) { return "# " + marker + " long"; }
    static std::string namesMark(const std::string& marker) { return "# " + marker + " names"; }
    static RemoteListing parse(const std::vector<std::string>& lines, const std::string& askedPath,
                               const std::string& marker);
    static RemoteListing parse(const std::vector<std::string>& lines, const std::string& askedPath,
                               const std::string& marker, std::chrono::system_clock::time_point now);

    // parse() of `batch(marker)`, the output of the batch above for a new marker each time, again
    // while the listing disagrees with itself or is damaged, at most kAttempts times: a folder
    // that changes between the two passes is listed once more, and only one that keeps listing
    // badly is damaged.
    static RemoteListing read(const std::function<std::vector<std::string>(const std::string& marker)>& batch,
                              const std::string& askedPath);

    // Long-listing lines alone, each line one entry named by the line ("a -> b" of a link cut to
    // "a"): the reading of one line that parse() confirms against the names-only listing.
    static RemoteListing parseLongLines(const std::vector<std::string>& lines, const std::string& askedPath);
    static RemoteListing parseLongLines(const std::vector<std::string>& lines, const std::string& askedPath,
                                        std::chrono::system_clock::time_point now);

    // "Jan  5 12:34" (this year, or last year when that lies more than a day ahead of `now`) or
    // "Jan  5  2023" (midnight), in the local time zone; absent when the text is neither.
    static std::optional<std::chrono::system_clock::time_point> parseDate(const std::string& text,
                                                                          std::chrono::system_clock::time_point now);
};

}  // namespace brivane
