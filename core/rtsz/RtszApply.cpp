// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying a workspace's records into its .rtsz objects: only values that differ from what the
// file shows are written, and only objects that changed get a new time stamp.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/rtsz/RtszFile.h"
#include "core/rtsz/RtszIndex.h"
#include "core/rtsz/RtszTables.h"

namespace brivane {

namespace {

using Extra = std::vector<std::pair<std::string, std::string>>;

const char* boolText(bool value) { return value ? "True" : "False"; }

// The objects with their first-by-id lookup. Removed objects are only marked until the end,
// so a save that deletes many objects of a large file stays linear.
class ObjectTable {
public:
    explicit ObjectTable(std::vector<RObject>& objects) : objects_(objects), removed_(objects.size(), false) {
        for (std::size_t i = 0; i < objects_.size(); ++i) index(i);
    }

    std::optional<std::size_t> find(const std::string& id) const {
        const auto it = byId_.find(id);
        if (it == byId_.end()) return std::nullopt;
        for (const std::size_t i : it->second)
            if (!removed_[i]) return i;
        return std::nullopt;
    }

    RObject& operator[](std::size_t i) { return objects_[i]; }

    void append(RObject object) {
        objects_.push_back(std::move(object));
        removed_.push_back(false);
        index(objects_.size() - 1);
    }

    void remove(std::size_t i) { removed_[i] = true; }

    void compact() {
        std::size_t i = 0;
        std::erase_if(objects_, [&](const RObject&) { return removed_[i++]; });
    }

private:
    void index(std::size_t i) {
        const RObject& o = objects_[i];
        if (o.fields.empty()) return;
        if (auto id = o.get("ID")) byId_[std::move(*id)].push_back(i);
    }

    std::vector<RObject>& objects_;
    std::vector<bool> removed_;
    std::unordered_map<std::string, std::vector<std::size_t>> byId_;
};

template <typename Record> std::unordered_map<std::string, const Record*> firstById(const std::vector<Record>& list) {
    std::unordered_map<std::string, const Record*> map;
    for (const auto& r : list) map.try_emplace(r.id, &r);
    return map;
}

template <typename Record> const Record* lookup(const std::unordered_map<std::string, const Record*>& map, const std::string& id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

void RtszFile::apply(const std::vector<Folder>& folders, const std::vector<Conn>& connections,
                     const std::vector<Cred>& credentials) {
    const RtszModel old = model();
    const std::string& docId = old.docId;
    std::optional<std::string> trashId;
    for (const auto& o : objects)
        if (o.tag == "RoyalTrash") {
            trashId = o.get("ID");
            break;
        }
    const auto oldFolders = firstById(old.folders);
    const auto oldConns = firstById(old.connections);
    const auto oldCreds = firstById(old.credentials);
    ObjectTable table(objects);

    // The "ParentID" to write for a record's folder, when anything is to be written.
    auto parentToWrite = [&](const std::optional<std::string>* oldValue,
                             const std::optional<std::string>& newValue) -> std::optional<std::string> {
        const bool oldPresent = oldValue && oldValue->has_value();
        if (oldPresent && !newValue) return docId;
        if (newValue && (!oldPresent || **oldValue != *newValue)) return newValue;
        return std::nullopt;
    };
    auto credentialName = [&](const std::string& id) -> std::string {
        for (const auto& c : applicationCredentials)
            if (c.id == id) return c.name;
        for (const auto& c : credentials)
            if (c.id == id) return c.name;
        return "";
    };

    // 1. Folders.
    for (const auto& f : folders) {
        const auto at = table.find(f.id);
        if (!at) {
            table.append(newObject("RoyalFolder", f.id, f.name, f.parentId.value_or(docId), {{"IsExpanded", "True"}}));
            continue;
        }
        RObject& o = table[*at];
        bool changed = o.set("Name", f.name);
        const Folder* before = lookup(oldFolders, f.id);
        if (const auto parent = parentToWrite(before ? &before->parentId : nullptr, f.parentId))
            changed |= o.set("ParentID", *parent);
        if (changed) o.touch();
    }

    // 2. Credentials.
    auto updateCredential = [&](RObject& o, const Cred& c, const Cred& before, bool restoring) {
        bool changed = false;
        if (c.name != before.name) changed |= o.set("Name", c.name);
        if (c.username != before.username) {
            const char* field = o.has("UserName") ? "UserName" : o.has("Username") ? "Username" : "UserName";
            changed |= o.set(field, c.username);
        }
        if (c.keyPath.value_or("") != before.keyPath.value_or(""))
            changed |= o.set("PrivateKeyPath", c.keyPath.value_or(""));
        if (c.description != before.description) changed |= o.set("Description", c.description);
        if (restoring) {
            changed |= o.set("ParentID", c.folderId.value_or(docId));
        } else if (const auto parent = parentToWrite(&before.folderId, c.folderId)) {
            changed |= o.set("ParentID", *parent);
        }
        if (c.favorite != before.favorite) changed |= o.set("Favorite", boolText(c.favorite));
        if (changed) o.touch();
    };
    for (const auto& c : credentials) {
        const auto at = table.find(c.id);
        const Cred* before = lookup(oldCreds, c.id);
        if (at && before) {
            updateCredential(table[*at], c, *before, false);
            continue;
        }
        // A credential deleted earlier and now back (undo, import) comes out of the trash
        // rather than standing twice in the file under one id.
        if (at && table[*at].tag == "RoyalCredential") {
            const rtsz::ObjectIndex index(objects);
            if (index.inTrash(table[*at])) {
                updateCredential(table[*at], c, index.credential(table[*at]), true);
                continue;
            }
        }
        Extra extra{{"UserName", c.username}, {"Description", c.description}, {"Favorite", boolText(c.favorite)}};
        if (c.keyPath) extra.emplace_back("PrivateKeyPath", *c.keyPath);
        table.append(newObject("RoyalCredential", c.id, c.name, c.folderId.value_or(docId), extra));
    }

    // 3. Connections.
    for (const auto& c : connections) {
        const Conn* before = lookup(oldConns, c.id);
        if (auto at = table.find(c.id); at && before && before->proto != c.proto) table.remove(*at);
        const auto at = table.find(c.id);
        if (!at || !before) {
            const std::string port = std::to_string(c.port);
            Extra extra{{"IsConnectionTemplate", "False"},
                        {"URI", c.host},
                        {std::string(rtsz::portField(c.proto)), port},
                        {"CredentialFromParent", "False"},
                        {"CredentialMode", c.credentialId ? "3" : !c.username.empty() ? "2" : "0"},
                        {"CredentialAutologon", "True"}};
            if (c.credentialId) {
                extra.emplace_back("CredentialId", *c.credentialId);
                extra.emplace_back("CredentialName", credentialName(*c.credentialId));
            } else {
                extra.emplace_back("CredentialUsername", c.username);
            }
            extra.emplace_back("Description", c.notes);
            extra.emplace_back("Favorite", boolText(c.favorite));
            if (c.proto == Proto::ssh) {
                extra.emplace_back("ConnectionType", "ssh;SSH");
                if (c.authMethod == AuthMethod::key && c.keyPath) extra.emplace_back("PrivateKeyFile", *c.keyPath);
            }
            table.append(newObject(std::string(rtsz::tagForProto(c.proto)), c.id, c.name, c.folderId.value_or(docId),
                                   extra));
            continue;
        }
        RObject& o = table[*at];
        bool changed = false;
        if (c.name != before->name) changed |= o.set("Name", c.name);
        if (c.host != before->host) changed |= o.set("URI", c.host);
        if (c.port != before->port) {
            const std::string_view own = rtsz::portField(c.proto);
            const std::string_view field = o.has(own) ? own : o.has("Port") ? "Port" : own;
            changed |= o.set(field, std::to_string(c.port));
        }
        if (const auto parent = parentToWrite(&before->folderId, c.folderId)) changed |= o.set("ParentID", *parent);
        if (c.notes != before->notes) changed |= o.set("Description", c.notes);
        if (c.favorite != before->favorite) changed |= o.set("Favorite", boolText(c.favorite));

        auto ownUsername = [&] {
            changed |= o.set("CredentialFromParent", "False");
            changed |= o.set("CredentialMode", "2");
            changed |= o.set("CredentialUsername", c.username);
        };
        if (before->credentialId && !c.credentialId) {
            ownUsername();
        } else if (c.credentialId && (!before->credentialId || *before->credentialId != *c.credentialId)) {
            changed |= o.set("CredentialFromParent", "False");
            changed |= o.set("CredentialMode", "3");
            changed |= o.set("CredentialId", *c.credentialId);
            changed |= o.set("CredentialName", credentialName(*c.credentialId));
        } else if (!before->credentialId && !c.credentialId && c.username != before->username) {
            ownUsername();
        }

        if (c.proto == Proto::ssh) {
            const std::string key = c.authMethod == AuthMethod::key && c.keyPath ? *c.keyPath : "";
            if (key.empty() && before->keyPath) {
                // Every field that holds a key would keep showing it, not just the first one.
                for (const auto name : rtsz::kKeyFields)
                    if (!o.get(name).value_or("").empty()) changed |= o.set(name, "");
            } else if (key != before->keyPath.value_or("")) {
                std::string_view field = "PrivateKeyFile";
                for (const auto name : rtsz::kKeyFields)
                    if (o.has(name)) {
                        field = name;
                        break;
                    }
                changed |= o.set(field, key);
            }
        }
        if (changed) o.touch();
    }

    // 4. Records that are gone go into the trash, or out of the file when it has none.
    std::unordered_set<std::string> kept;
    for (const auto& f : folders) kept.insert(f.id);
    for (const auto& c : connections) kept.insert(c.id);
    for (const auto& c : credentials) kept.insert(c.id);
    auto drop = [&](const std::string& id) {
        if (kept.count(id)) return;
        const auto at = table.find(id);
        if (!at) return;
        if (trashId) {
            table[*at].set("ParentID", *trashId);
            table[*at].touch();
        } else {
            table.remove(*at);
        }
    };
    for (const auto& f : old.folders) drop(f.id);
    for (const auto& c : old.connections) drop(c.id);
    for (const auto& c : old.credentials) drop(c.id);
    table.compact();
}

}  // namespace brivane
