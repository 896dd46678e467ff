// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder picker's entries: "(top level)", then each folder of one workspace by its path.
#include <string>
#include <vector>

#include "app/editors/Choice.h"
#include "core/records/Folder.h"

namespace brivane {

class FolderChoices {
public:
    static constexpr const char* kTopLevel = "(top level)";

    // In the order of `folders`, those of the workspace `docId`, tagged with their ids.
    static std::vector<Choice> entries(const std::vector<Folder>& folders, const std::string& docId);
    // "Servers / Web / Prod": the names from the top down. A parent that is missing ends the
    // walk, and so does one met twice (stored data may hold a cycle).
    static std::string path(const Folder& folder, const std::vector<Folder>& folders);
};

}  // namespace brivane
