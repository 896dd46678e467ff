// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying a workspace's records into its .rtsz objects: only values that differ from what the
// file shows are written, and only objects that changed get a new time stamp. Each record is
// carried into the object it was mapped from, so objects that share an id stay apart.
#include <deque>
#include <string>
#include <unordered_map>

#include "core/rtsz/RtszFile.h"
#include "core/rtsz/RtszIndex.h"
#include "core/rtsz/RtszTables.h"

namespace brivane {

namespace {

using Extra = std::vector<std::pair<std::string, std::string>>;

const char* boolText(bool value) { return value ? "True" : "False"; }

// The mapped records of one kind by id, in file order. The n-th record with an id that the store
// hands back is the n-th one the mapping gave with that id (the store keeps their order), so a
// record never takes the object of another one that shares its id.
template <typename Record> class Pairing {
public:
    explicit Pairing(const std::vector<rtsz::Located<Record>>& located) {
        for (const auto& entry : located) (entry.trashed ? trashed_ : shown_)[entry.record.id].push_back(&entry);
    }
    // The shown record this one was mapped as, taken once.
    const rtsz::Located<Record>* take(const std::string& id) { return takeFrom(shown_, id); }
    // A record with this id that lies in the trash, taken once.
    const rtsz::Located<Record>* takeTrashed(const std::string& id) { return takeFrom(trashed_, id); }
    // Shown records that no record took: they were deleted.
    template <typename Visit> void forEachLeft(const std::vector<rtsz::Located<Record>>& located, Visit visit) const {
        for (const auto& entry : located) {
            if (entry.trashed) continue;
            const auto it = shown_.find(entry.record.id);
            if (it == shown_.end()) continue;
            for (const auto* left : it->second)
                if (left == &entry) visit(entry);
        }
    }

private:
    using Queues = std::unordered_map<std::string, std::deque<const rtsz::Located<Record>*>>;
    static const rtsz::Located<Record>* takeFrom(Queues& queues, const std::string& id) {
        const auto it = queues.find(id);
        if (it == queues.end() || it->second.empty()) return nullptr;
        const auto* entry = it->second.front();
        it->second.pop_front();
        return entry;
    }
    Queues shown_;
    Queues trashed_;
};

}  // namespace

void RtszFile::apply(const std::vector<Folder>& folders, const std::vector<Conn>& connections,
                     const std::vector<Cred>& credentials) {
    // Ids the mapping derived are written now, before anything moves the objects.
    rtsz::assignMissingIds(*this);
    const rtsz::LocatedModel old = rtsz::locate(objects, true);
    const std::string& docId = old.docId;
    std::optional<std::string> trashId;
    for (const auto& o : objects)
        if (o.tag == "RoyalTrash") {
            trashId = o.get("ID");
            break;
        }
    Pairing<Folder> oldFolders(old.folders);
    Pairing<Conn> oldConns(old.connections);
    Pairing<Cred> oldCreds(old.credentials);
    // Objects are addressed by index: appends go to the end and removals are only marked until
    // the end, so the indices of the mapping stay valid and a large deletion stays linear.
    std::vector<bool> removed(objects.size(), false);
    auto append = [&](RObject object) {
        objects.push_back(std::move(object));
        removed.push_back(false);
    };

    // The "ParentID" to write for a record's folder, when anything is to be written. A record
    // coming out of the trash always gets its parent written.
    auto parentToWrite = [&](const std::optional<std::string>& oldValue, const std::optional<std::string>& newValue,
                             bool restoring) -> std::optional<std::string> {
        if (restoring) return newValue.value_or(docId);
        if (oldValue && !newValue) return docId;
        if (newValue && (!oldValue || *oldValue != *newValue)) return newValue;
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
        const auto* before = oldFolders.take(f.id);
        const bool restoring = !before && (before = oldFolders.takeTrashed(f.id));
        if (!before) {
            append(newObject("RoyalFolder", f.id, f.name, f.parentId.value_or(docId), {{"IsExpanded", "True"}}));
            continue;
        }
        RObject& o = objects[before->object];
        bool changed = o.set("Name", f.name);
        if (const auto parent = parentToWrite(before->record.parentId, f.parentId, restoring))
            changed |= o.set("ParentID", *parent);
        if (changed || restoring) o.touch();
    }

    // 2. Credentials. One deleted earlier and now back (undo, a move back, an import) comes out
    // of the trash rather than standing twice in the file under one id.
    for (const auto& c : credentials) {
        const auto* before = oldCreds.take(c.id);
        const bool restoring = !before && (before = oldCreds.takeTrashed(c.id));
        if (!before) {
            Extra extra{{"UserName", c.username}, {"Description", c.description}, {"Favorite", boolText(c.favorite)}};
            if (c.keyPath) extra.emplace_back("PrivateKeyPath", *c.keyPath);
            append(newObject("RoyalCredential", c.id, c.name, c.folderId.value_or(docId), extra));
            continue;
        }
        const Cred& b = before->record;
        RObject& o = objects[before->object];
        bool changed = false;
        if (c.name != b.name) changed |= o.set("Name", c.name);
        if (c.username != b.username) {
            const char* field = o.has("UserName") ? "UserName" : o.has("Username") ? "Username" : "UserName";
            changed |= o.set(field, c.username);
        }
        if (c.keyPath.value_or("") != b.keyPath.value_or(""))
            changed |= o.set("PrivateKeyPath", c.keyPath.value_or(""));
        if (c.description != b.description) changed |= o.set("Description", c.description);
        if (const auto parent = parentToWrite(b.folderId, c.folderId, restoring)) changed |= o.set("ParentID", *parent);
        if (c.favorite != b.favorite) changed |= o.set("Favorite", boolText(c.favorite));
        if (changed || restoring) o.touch();
    }

    // 3. Connections. A change of protocol replaces the object; so does one coming back from the
    // trash with another protocol.
    for (const auto& c : connections) {
        const auto* before = oldConns.take(c.id);
        const bool restoring = !before && (before = oldConns.takeTrashed(c.id));
        if (before && before->record.proto != c.proto) {
            removed[before->object] = true;
            before = nullptr;
        }
        if (!before) {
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
            append(newObject(std::string(rtsz::tagForProto(c.proto)), c.id, c.name, c.folderId.value_or(docId), extra));
            continue;
        }
        const Conn& b = before->record;
        RObject& o = objects[before->object];
        bool changed = false;
        if (c.name != b.name) changed |= o.set("Name", c.name);
        if (c.host != b.host) changed |= o.set("URI", c.host);
        if (c.port != b.port) {
            const std::string_view own = rtsz::portField(c.proto);
            const std::string_view field = o.has(own) ? own : o.has("Port") ? "Port" : own;
            changed |= o.set(field, std::to_string(c.port));
        }
        if (const auto parent = parentToWrite(b.folderId, c.folderId, restoring)) changed |= o.set("ParentID", *parent);
        if (c.notes != b.notes) changed |= o.set("Description", c.notes);
        if (c.favorite != b.favorite) changed |= o.set("Favorite", boolText(c.favorite));

        auto ownUsername = [&] {
            changed |= o.set("CredentialFromParent", "False");
            changed |= o.set("CredentialMode", "2");
            changed |= o.set("CredentialUsername", c.username);
        };
        if (b.credentialId && !c.credentialId) {
            ownUsername();
        } else if (c.credentialId && (!b.credentialId || *b.credentialId != *c.credentialId)) {
            changed |= o.set("CredentialFromParent", "False");
            changed |= o.set("CredentialMode", "3");
            changed |= o.set("CredentialId", *c.credentialId);
            changed |= o.set("CredentialName", credentialName(*c.credentialId));
        } else if (!b.credentialId && !c.credentialId && c.username != b.username) {
            ownUsername();
        }

        if (c.proto == Proto::ssh) {
            const std::string key = c.authMethod == AuthMethod::key && c.keyPath ? *c.keyPath : "";
            if (key.empty() && b.keyPath) {
                // Every field that holds a key would keep showing it, not just the first one.
                for (const auto name : rtsz::kKeyFields)
                    if (!o.get(name).value_or("").empty()) changed |= o.set(name, "");
            } else if (key != b.keyPath.value_or("")) {
                std::string_view field = "PrivateKeyFile";
                for (const auto name : rtsz::kKeyFields)
                    if (o.has(name)) {
                        field = name;
                        break;
                    }
                changed |= o.set(field, key);
            }
        }
        if (changed || restoring) o.touch();
    }

    // 4. Records that are gone go into the trash, or out of the file when it has none.
    auto drop = [&](const auto& entry) {
        if (removed[entry.object]) return;
        RObject& o = objects[entry.object];
        if (trashId) {
            o.set("ParentID", *trashId);
            o.touch();
        } else {
            removed[entry.object] = true;
        }
    };
    oldFolders.forEachLeft(old.folders, drop);
    oldConns.forEachLeft(old.connections, drop);
    oldCreds.forEachLeft(old.credentials, drop);

    std::size_t i = 0;
    std::erase_if(objects, [&](const RObject&) { return removed[i++]; });
}

}  // namespace brivane
