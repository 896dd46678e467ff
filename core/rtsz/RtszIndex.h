// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Objects of one .rtsz file looked up by their "ID": the workspace id, the trash test and the
// parent folder rule that mapping and applying changes share; and the mapping itself with the
// object each record was read from.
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
    // The first workspace object's id, derived from the object when it has none.
    const std::string& docId() const { return docId_; }
    const RObject* workspace() const { return workspace_; }
    // Whether one of the object's ancestors is a trash object (at most 100 steps).
    bool inTrash(const RObject& object) const;
    // The folder named by the object's "ParentID", when that is a folder and not the workspace.
    std::optional<std::string> parentFolder(const RObject& object) const;
    // A "RoyalCredential" object, the `index`th of the file, as a record (its login fields as
    // the file holds them).
    Cred credential(const RObject& object, std::size_t index) const;

private:
    std::unordered_map<std::string, const RObject*> byId_;
    std::unordered_set<std::string> trashIds_;
    const RObject* workspace_ = nullptr;
    std::string docId_;
};

// A fresh identifier in upper case.
std::string newUpperId();

// The id of an object that has no "ID" field (or, for the workspace object, an empty one):
// derived from the object and its place, so every reading of an unchanged file gives the same
// records, and `assignMissingIds` can later write the very same id into the object.
std::string derivedId(const RObject& object, std::size_t index);

// Writes the derived id into the workspace object and every mapped credential and connection
// that lacks one (as their first field). Every change to the objects runs it first, while the
// objects still stand where the ids were derived.
void assignMissingIds(RtszFile& file);

// One record with the object it was mapped from.
template <typename Record> struct Located {
    Record record;
    std::size_t object;    // index in the file's objects
    bool trashed = false;  // the object lies in the trash
};

struct LocatedModel {
    std::string docId;
    std::string name;
    std::vector<Located<Folder>> folders;
    std::vector<Located<Conn>> connections;
    std::vector<Located<Cred>> credentials;
};

// The mapping of `RtszFile::model`, each record with its object. With `withTrash`, objects in
// the trash that carry an "ID" and would map to a record are listed too, marked as trashed.
LocatedModel locate(const std::vector<RObject>& objects, bool withTrash);

}  // namespace brivane::rtsz
