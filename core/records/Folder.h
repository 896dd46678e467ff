// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder of a workspace; an absent parent is the workspace's top level.
#include <optional>
#include <string>

#include "core/records/Uuid.h"

namespace brivane {

struct Folder {
    std::string id = newRecordId();
    std::string docId;
    std::string name;
    std::optional<std::string> parentId;
};

}  // namespace brivane
