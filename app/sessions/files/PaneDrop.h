// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What file-pane drags carry and what a drop on a pane means. Local rows are ordinary file
// drags; remote rows carry text, "brivane-remote:" and a path per line. The remote pane takes
// file lists (from the local pane or the desktop's file manager) and uploads them; the local
// pane takes such texts and downloads the entries the remote listing holds.
#include <string>
#include <string_view>
#include <vector>

#include "sessions/sftp/FileItem.h"

namespace brivane {

class PaneDrop {
public:
    static constexpr std::string_view kRemotePrefix = "brivane-remote:";

    // The text a drag of these remote paths carries.
    static std::string remotePayload(const std::vector<std::string>& paths);
    // The local paths of the file URIs among these, in order; other URIs are left out.
    static std::vector<std::string> uploadPaths(const std::vector<std::string>& uris);
    // The remote items named by the text's "brivane-remote:" lines, in listing order; paths the
    // listing does not hold and lines without the prefix are left out.
    static std::vector<FileItem> downloadItems(std::string_view text, const std::vector<FileItem>& remoteItems);
};

}  // namespace brivane
