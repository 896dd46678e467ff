// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Objects of one .rtsz file looked up by their "ID": the workspace id, the trash test and the
// parent folder rule that mapping and applying changes share.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/records/Cred.h"
#include "core/rtsz/RtszFile.h"

namespace brivane::rtsz {

class ObjectIndex {
public:
    explicit ObjectIndex(const std::vector<RObject>& objects);

    // The object held under an id; a later object with the same id wins.
    const RObject* find(const std::string& id) const;
    // The first workspace object's id, or a new upper-case UUID when it has none.
    const std::string& docId() const { return docId_; }
    const RObject* workspace() const { return workspace_; }
    // Whether one of the object's ancestors is a trash object (at most 100 steps).
    bool inTrash(const RObject& object) const;
    // The folder named by the object's "ParentID", when that is a folder and not the workspace.
    std::optional<std::string> parentFolder(const RObject& object) const;
    // A "RoyalCredential" object as a record (its login fields as the file holds them).
    Cred credential(const RObject& object) const;

private:
    std::unordered_map<std::string, const RObject*> byId_;
    std::unordered_set<std::string> trashIds_;
    const RObject* workspace_ = nullptr;
    std::string docId_;
};

// A fresh identifier in upper case, for objects that carry none.
std::string newUpperId();

// Gives the workspace object and every mapped credential and connection that lacks an "ID"
// field a new one (inserted first), so records mapped from them can be found again.
void assignMissingIds(RtszFile& file);

}  // namespace brivane::rtsz
