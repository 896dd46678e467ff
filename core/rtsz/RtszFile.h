// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A foreign .rtsz workspace held as text and edited in place: the root's child elements
// (objects) and their child elements (fields) are cut out by a scanner, values stay raw text,
// and everything that no edit touches is written back as it was read.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/Conn.h"
#include "core/records/Cred.h"
#include "core/records/Folder.h"
#include "core/records/Uuid.h"
#include "core/rtsz/RtszModel.h"

namespace brivane {

// One child element of an object. `raw` is the content exactly as stored (entities not
// decoded); absent for a self-closing element.
struct RField {
    std::string name;
    std::string attrs;
    std::optional<std::string> raw;

    bool operator==(const RField&) const = default;
};

// One child element of the root.
struct RObject {
    std::string tag;
    std::string attrs;
    std::vector<RField> fields;

    // Decoded value of the first field of that name; empty for a self-closing field.
    std::optional<std::string> get(std::string_view name) const;
    bool has(std::string_view name) const;
    // Writes a value (escaped; empty gives a self-closing field), appending the field when
    // missing. Returns false when the field already meant this value and nothing was written.
    bool set(std::string_view name, std::string_view value);
    // A fresh "Modified" time stamp and "ModifiedBy" login name.
    void touch();

    bool operator==(const RObject&) const = default;
};

class RtszFile {
public:
    bool bom = false;
    std::string prolog;     // everything before the root's start tag, verbatim
    std::string rootTag;
    std::string rootAttrs;  // trimmed of spaces and tabs
    std::vector<RObject> objects;
    std::string trailing;   // white space after the root's end tag

    // Whether the first 400 bytes name the foreign root or workspace element.
    static bool isRtsz(std::string_view bytes);
    // Throws StoreError when there is no root element or no workspace object. Nothing is
    // changed: objects without an "ID" map to ids derived from them, which the first change
    // (`apply`, `clone`, `setDocumentName`) writes into them.
    static RtszFile parse(std::string_view bytes);
    // Decodes the entity references of a field's raw content (content holding "<" is kept).
    static std::string decode(std::string_view raw);
    static std::string escape(std::string_view value);
    // The whole file in the fixed layout, UTF-8.
    std::string serialize() const;

    // The skeleton of a new workspace: the workspace object, the trash and the three standard
    // top-level folders.
    // `docId` names the workspace object; a workspace saved under a new format keeps its id.
    static RtszFile newFile(const std::string& name, const std::string& docId = newRecordId());
    // Copies the first object with `existingId` under a new id and name, right after it.
    void clone(const std::string& existingId, const std::string& newId, const std::string& newName);
    void setDocumentName(const std::string& name);

    RtszModel model() const;
    // Carries the workspace's complete records into the objects: changed values, new objects
    // at the end, missing records into the trash (removed when there is no trash).
    void apply(const std::vector<Folder>& folders, const std::vector<Conn>& connections,
               const std::vector<Cred>& credentials);

    // The built-in workspace's credentials, which foreign logins may name. Main thread only.
    static inline std::vector<Cred> applicationCredentials;

    // "MM/dd/yyyy HH:mm:ss.SSS" in the local time zone.
    static std::string stamp(std::chrono::system_clock::time_point when);
    static std::string loginName();
    // A new object with the standard fields, then `extra` in order.
    static RObject newObject(const std::string& tag, const std::string& id, const std::string& name,
                             const std::string& parentId,
                             const std::vector<std::pair<std::string, std::string>>& extra);
};

}  // namespace brivane
