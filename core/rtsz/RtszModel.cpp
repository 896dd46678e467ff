// SPDX-License-Identifier: GPL-3.0-or-later
// Mapping a .rtsz file onto folders, connections and credentials, with the login of each
// connection resolved through inherited settings, the file's credentials and the library.
#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/records/Uuid.h"
#include "core/rtsz/RtszFile.h"
#include "core/rtsz/RtszIndex.h"
#include "core/rtsz/RtszTables.h"

namespace brivane {

namespace rtsz {

namespace {

// Bounds ancestor walks through "ParentID", so a chain that loops back on itself ends after 100
// steps.
constexpr int kParentSteps = 100;
// Bounds "CredentialFromParent" hops in login; a longer or cyclic chain stops on whichever object
// the 50th hop reached.
constexpr int kInheritSteps = 50;

bool flag(const RObject& object, std::string_view field) {
    const auto value = object.get(field);
    return isTrue(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

// A decimal integer with an optional sign and ASCII digits only, within 64 bits.
std::optional<std::int64_t> readInteger(std::string_view s) {
    // std::from_chars takes a leading '-' but not '+', so one '+' is stripped here; a sign right
    // after it, as in "+-5", is refused.
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "+8080" gives 8080; trailing text or overflow, as in "22 " or "99999999999999999999", gives
    // nullopt.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// A present but empty or non-numeric protocol field does not fall through to "Port": "Port" is
// read only when that field is absent, and text like "abc" yields defaultPort(proto).
std::int64_t portOf(const RObject& object, Proto proto) {
    auto text = object.get(portField(proto));
    if (!text) text = object.get("Port");
    return readInteger(text.value_or("")).value_or(defaultPort(proto));
}

// A present "ID", even an empty one, is used as it stands; only an absent one is derived.
std::string idOf(const RObject& object, std::size_t index) {
    auto id = object.get("ID");
    return id ? std::move(*id) : derivedId(object, index);
}

// credId is set only when a credential record matched, not when the user name came from a plain
// field.
struct Login {
    std::string user;
    std::optional<std::string> credId;
};

// The first credential of a list under each id and each name.
class CredLookup {
public:
    // try_emplace keeps the earliest credential per id and per name. The maps point into `list`,
    // which must outlive the lookup unchanged.
    explicit CredLookup(const std::vector<Cred>& list) {
        for (const auto& c : list) {
            byId_.try_emplace(c.id, &c);
            byName_.try_emplace(c.name, &c);
        }
    }
    const Cred* byId(const std::optional<std::string>& id) const { return id ? find(byId_, *id) : nullptr; }
    const Cred* byName(const std::optional<std::string>& name) const { return name ? find(byName_, *name) : nullptr; }

private:
    static const Cred* find(const std::unordered_map<std::string, const Cred*>& map, const std::string& key) {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : it->second;
    }
    std::unordered_map<std::string, const Cred*> byId_, byName_;
};

// Default records without drawing a random id for each: the mapping sets the id anyway.
template <typename Record> Record blank() {
    // Each call returns a copy of one shared default, so every blank has the same id until the
    // caller overwrites it.
    static const Record kBlank;
    return kBlank;
}

// Resolves each connection's record and login; the by-name index of raw credential objects is
// mutable so const calls can fill it once.
class Mapper {
public:
    Mapper(const std::vector<RObject>& objects, const ObjectIndex& index, const std::vector<Cred>& fileCreds)
        : objects_(objects), index_(index), fileCreds_(fileCreds), appCreds_(RtszFile::applicationCredentials) {}

    Conn connection(const RObject& object, std::size_t index, Proto proto) const {
        Conn c = blank<Conn>();
        c.id = idOf(object, index);
        c.docId = index_.docId();
        const auto name = object.get("Name");
        const auto uri = object.get("URI");
        // Example: Name "" and URI "srv1" give "srv1"; a present but empty URI gives an empty
        // name, and only a missing URI gives "Untitled".
        c.name = name && !name->empty() ? *name : uri ? *uri : "Untitled";
        c.folderId = index_.parentFolder(object);
        c.proto = proto;
        c.host = uri.value_or("");
        c.port = portOf(object, proto);
        Login l = login(object);
        c.username = std::move(l.user);
        c.credentialId = std::move(l.credId);
        // The first non-empty key field in kKeyFields order wins.
        for (const auto field : kKeyFields) {
            const auto key = object.get(field);
            if (key && !key->empty()) {
                c.keyPath = *key;
                break;
            }
        }
        // A key path means key auth for any protocol; otherwise SSH-like protocols use the agent
        // and all others a password.
        c.authMethod = c.keyPath ? AuthMethod::key : isSshLike(proto) ? AuthMethod::agent : AuthMethod::password;
        c.notes = object.get("Description").value_or("");
        c.favorite = flag(object, "Favorite");
        return c;
    }

private:
    Login login(const RObject& connection) const {
        const RObject* current = &connection;
        // Each round climbs one step while the current object has "CredentialFromParent"; once an
        // object lacks it, the later rounds leave it in place. A "ParentID" naming no object gives
        // an empty login.
        for (int round = 0; round < kInheritSteps; ++round) {
            if (!current) return {};
            if (flag(*current, "CredentialFromParent")) current = index_.find(current->get("ParentID").value_or(""));
        }
        if (!current) return {};
        const auto mode = current->get("CredentialMode");
        const auto credId = current->get("CredentialId");
        const auto credName = current->get("CredentialName");
        const Cred* found = nullptr;
        // Modes "3" and "4" search only the file's shown credentials, which exclude trashed ones.
        if (mode == "3") found = fileCreds_.byId(credId);
        else if (mode == "4") found = fileCreds_.byName(credName);
        if (found) return {found->username, found->id};
        // Every mode but "2", including no mode at all, also tries the application credentials by
        // id, then by name.
        if (mode != "2") {
            found = appCreds_.byId(credId);
            if (!found) found = appCreds_.byName(credName);
            if (found) return {found->username, found->id};
        }
        const auto user = current->get("CredentialUsername");
        if (user && !user->empty()) return {*user, std::nullopt};
        if (mode == "2") return {};
        // Example: mode "3" naming a trashed credential "X", with no application match and no
        // "CredentialUsername", reaches index_.find("X"), which does see trashed objects, and
        // returns its user name with no credential id.
        const RObject* cred = index_.find(credId.value_or(""));
        if (!cred) cred = credentialObjectNamed(credName);
        if (!cred) return {};
        auto user2 = cred->get("UserName");
        if (!user2) user2 = cred->get("Username");
        return {user2.value_or(""), std::nullopt};
    }

    // The first credential object whose "Name" equals `name` (both missing counts as equal).
    const RObject* credentialObjectNamed(const std::optional<std::string>& name) const {
        // Filled on the first call only: the first object per name is kept, and the first nameless
        // one answers a missing name.
        if (!namesIndexed_) {
            namesIndexed_ = true;
            for (const auto& o : objects_) {
                if (o.tag != "RoyalCredential") continue;
                const auto n = o.get("Name");
                if (n) namedCreds_.try_emplace(*n, &o);
                else if (!unnamedCred_) unnamedCred_ = &o;
            }
        }
        if (!name) return unnamedCred_;
        const auto it = namedCreds_.find(*name);
        return it == namedCreds_.end() ? nullptr : it->second;
    }

    const std::vector<RObject>& objects_;
    const ObjectIndex& index_;
    const CredLookup fileCreds_;
    const CredLookup appCreds_;
    mutable bool namesIndexed_ = false;
    mutable std::unordered_map<std::string, const RObject*> namedCreds_;
    mutable const RObject* unnamedCred_ = nullptr;
};

}  // namespace

std::string newUpperId() {
    std::string id = newRecordId();
    // Only a–f are raised; every other character is kept.
    for (char& c : id)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return id;
}

// The first "RoyalDocument" is the workspace even with no fields; a "RoyalTrash" id is recorded so
// inTrash can test ancestors by id alone.
ObjectIndex::ObjectIndex(const std::vector<RObject>& objects) {
    byId_.reserve(objects.size());
    std::size_t workspaceAt = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const RObject& o = objects[i];
        if (!workspace_ && o.tag == "RoyalDocument") {
            workspace_ = &o;
            workspaceAt = i;
        }
        if (o.fields.empty()) continue;
        auto id = o.get("ID");
        if (!id) continue;
        if (o.tag == "RoyalTrash") trashIds_.insert(*id);
        byId_[std::move(*id)] = &o;
    }
    // An empty workspace id counts as missing; with no workspace at all, a fresh id from
    // newUpperId is drawn on each build.
    const auto wsId = workspace_ ? workspace_->get("ID") : std::nullopt;
    if (wsId && !wsId->empty())
        docId_ = *wsId;
    else
        docId_ = workspace_ ? derivedId(*workspace_, workspaceAt) : newUpperId();
}

const RObject* ObjectIndex::find(const std::string& id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// Only ancestors are tested, not the object itself. A parent naming no object, or a chain longer
// than 100 steps, gives false.
bool ObjectIndex::inTrash(const RObject& object) const {
    const RObject* current = &object;
    for (int step = 0; step < kParentSteps; ++step) {
        const auto parent = current->get("ParentID");
        if (!parent || parent->empty()) return false;
        if (trashIds_.count(*parent)) return true;
        current = find(*parent);
        if (!current) return false;
    }
    return false;
}

std::optional<std::string> ObjectIndex::parentFolder(const RObject& object) const {
    auto parent = object.get("ParentID");
    // A parent equal to docId is top level; a parent that is not a folder, such as the trash, also
    // gives no folder.
    if (!parent || parent->empty() || *parent == docId_) return std::nullopt;
    const RObject* p = find(*parent);
    if (!p || p->tag != "RoyalFolder") return std::nullopt;
    return parent;
}

Cred ObjectIndex::credential(const RObject& object, std::size_t index) const {
    Cred c = blank<Cred>();
    c.id = idOf(object, index);
    c.docId = docId_;
    const auto name = object.get("Name");
    c.name = name && !name->empty() ? *name : "Credential";
    c.folderId = parentFolder(object);
    auto user = object.get("UserName");
    if (!user) user = object.get("Username");
    c.username = user.value_or("");
    const auto key = object.get("PrivateKeyPath");
    if (key && !key->empty()) c.keyPath = *key;
    c.description = object.get("Description").value_or("");
    c.favorite = flag(object, "Favorite");
    return c;
}

std::string derivedId(const RObject& object, std::size_t index) {
    // Attribute text is left out: it is the one part whose spacing writing may normalise.
    std::string seed = std::to_string(index) + '\0' + object.tag;
    // Each field adds NUL, its name and NUL, then "=" with its raw text or "/" when self-closing,
    // so empty and self-closing fields differ; the index in front makes identical objects at
    // different places differ.
    for (const auto& f : object.fields) {
        seed += '\0' + f.name + '\0';
        seed += f.raw ? "=" + *f.raw : std::string("/");
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(seed.data()), seed.size(), digest);
    // The first 16 digest bytes form a UUID with version nibble 5 and variant bits 10:
    // xxxxxxxx-xxxx-5xxx-[89ab]xxx-xxxxxxxxxxxx, in lower case.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[digest[i] >> 4];
        id += hex[digest[i] & 0x0f];
    }
    return id;
}

void assignMissingIds(RtszFile& file) {
    // Nearly every file carries all its ids: look before building the index.
    bool anyMissing = false;
    bool workspaceSeen = false;
    for (const auto& o : file.objects) {
        if (o.tag == "RoyalDocument" && !workspaceSeen) {
            workspaceSeen = true;
            anyMissing = anyMissing || o.get("ID").value_or("").empty();
        } else if (!o.has("ID") && (o.tag == "RoyalCredential" || protoForTag(o.tag))) {
            anyMissing = true;
        }
        if (anyMissing) break;
    }
    // The scan only gates the work; the loop below picks the objects and skips trashed ones.
    if (!anyMissing) return;
    std::vector<std::size_t> missing;
    std::optional<std::size_t> emptyWorkspaceId;
    {
        const ObjectIndex index(file.objects);
        for (std::size_t i = 0; i < file.objects.size(); ++i) {
            const RObject& o = file.objects[i];
            // Recognised by address, so only the index's workspace counts; an empty id is handled
            // below through set rather than by inserting a field.
            if (&o == index.workspace()) {
                const auto id = o.get("ID");
                if (!id) missing.push_back(i);
                else if (id->empty()) emptyWorkspaceId = i;
                continue;
            }
            if (o.has("ID")) continue;
            const bool mapped = o.tag == "RoyalCredential" || supported(o);
            if (mapped && !index.inTrash(o)) missing.push_back(i);
        }
    }
    // The object list is never resized, so each index still names its object, and derivedId reads
    // it before its own id is inserted, matching the id locate derived for it.
    for (const std::size_t i : missing) {
        const std::string id = derivedId(file.objects[i], i);
        auto& fields = file.objects[i].fields;
        fields.insert(fields.begin(), RField{"ID", "", id});
    }
    if (emptyWorkspaceId) {
        const std::string id = derivedId(file.objects[*emptyWorkspaceId], *emptyWorkspaceId);
        file.objects[*emptyWorkspaceId].set("ID", id);
    }
}

LocatedModel locate(const std::vector<RObject>& objects, bool withTrash) {
    const ObjectIndex index(objects);
    LocatedModel m;
    m.docId = index.docId();
    const auto wsName = index.workspace() ? index.workspace()->get("Name") : std::nullopt;
    m.name = wsName && !wsName->empty() ? *wsName : "Untitled Document";
    // Only objects that could be named again by a record come out of the trash.
    auto listed = [&](const RObject& o, bool trashed) { return !trashed || (withTrash && o.has("ID")); };

    std::vector<Cred> fileCreds;  // the shown credentials, which logins may name
    std::vector<bool> trashed(objects.size());
    // Trash state is computed only for credentials, folders and protocol-tagged objects; every
    // other entry stays false.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const RObject& o = objects[i];
        if (o.tag != "RoyalCredential" && o.tag != "RoyalFolder" && !protoForTag(o.tag)) continue;
        trashed[i] = index.inTrash(o);
        if (o.tag != "RoyalCredential" || !listed(o, trashed[i])) continue;
        m.credentials.push_back({index.credential(o, i), i, trashed[i]});
        if (!trashed[i]) fileCreds.push_back(m.credentials.back().record);
    }

    // Built only after fileCreds is complete, since its lookup points into that vector.
    const Mapper mapper(objects, index, fileCreds);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto proto = supported(objects[i]);
        if (proto && listed(objects[i], trashed[i]))
            m.connections.push_back({mapper.connection(objects[i], i, *proto), i, trashed[i]});
    }

    // Folders that something shown lies in, directly or further down.
    std::unordered_set<std::string> used;
    // Marks a folder and each folder above it as used, stopping at top level, at a missing or
    // non-folder parent, or after 100 steps.
    auto walkUp = [&](std::string id) {
        for (int step = 0; step < kParentSteps; ++step) {
            used.insert(id);
            const RObject* o = index.find(id);
            if (!o) return;
            const auto parent = o->get("ParentID");
            if (!parent || parent->empty() || *parent == m.docId) return;
            const RObject* p = index.find(*parent);
            if (!p || p->tag != "RoyalFolder") return;
            id = *parent;
        }
    };
    // Only records outside the trash mark folders as used.
    for (const auto& c : m.connections)
        if (!c.trashed && c.record.folderId) walkUp(*c.record.folderId);
    for (const auto& c : m.credentials)
        if (!c.trashed && c.record.folderId) walkUp(*c.record.folderId);

    for (std::size_t i = 0; i < objects.size(); ++i) {
        const RObject& o = objects[i];
        if (o.tag != "RoyalFolder" || !listed(o, trashed[i])) continue;
        const auto id = o.get("ID");
        // Folders without an "ID" are never listed; no id is derived for them.
        if (!id) continue;
        Folder f = blank<Folder>();
        f.id = *id;
        f.docId = m.docId;
        // A missing name becomes "Folder"; an empty one stays empty.
        f.name = o.get("Name").value_or("Folder");
        f.parentId = index.parentFolder(o);
        // The standard top-level folders stay hidden while nothing lies in them.
        if (!trashed[i] && !f.parentId && (f.name == "Credentials" || f.name == "Tasks") && !used.count(f.id))
            continue;
        // Example: an empty top-level "Tasks" folder is skipped; one nested in another folder, one
        // holding a shown connection, or one in the trash when withTrash is set is listed.
        m.folders.push_back({std::move(f), i, trashed[i]});
    }
    return m;
}

}  // namespace rtsz

// locate without the trash, dropping object positions; each list keeps file order.
RtszModel RtszFile::model() const {
    rtsz::LocatedModel located = rtsz::locate(objects, false);
    RtszModel m;
    m.docId = std::move(located.docId);
    m.name = std::move(located.name);
    auto records = [](auto& list, auto& out) {
        out.reserve(list.size());
        for (auto& entry : list) out.push_back(std::move(entry.record));
    };
    records(located.folders, m.folders);
    records(located.connections, m.connections);
    records(located.credentials, m.credentials);
    return m;
}

}  // namespace brivane
