// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A reusable login. Credentials of the built-in workspace ("local") form the library.
#include <optional>
#include <string>

#include "core/records/Uuid.h"

namespace brivane {

struct Cred {
    std::string id = newRecordId();
    std::string docId;
    std::string name;
    std::optional<std::string> folderId;
    std::string username;
    std::optional<std::string> keyPath;
    std::string description;
    std::string notes;
    bool favorite = false;
    bool hasPassword = false;
    bool hasPassphrase = false;
};

}  // namespace brivane
