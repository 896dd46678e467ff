// SPDX-License-Identifier: GPL-3.0-or-later
// Creating, changing, moving, copying and deleting records.
#include <algorithm>
#include <initializer_list>
#include <fstream>
#include <sstream>

#include "core/records/StoreError.h"
#include "core/rtsz/RtszFile.h"
#include "core/secrets/Vault.h"
#include "core/store/Store.h"
#include "core/store/StoreChange.h"
#include "core/util/CurlyQuoted.h"
#include "core/util/ReadFileBytes.h"
#include "core/util/Utf8.h"
#include "core/store/WorkspaceDocument.h"

namespace brivane {
namespace fs = std::filesystem;

namespace {

// The order matters: moveConnection uses index 0 for the password and index 1 for the passphrase,
// matching its carried array.
constexpr SecretKind kKinds[] = {SecretKind::password, SecretKind::passphrase};

// Linear search by id that returns a pointer into the vector, or nullptr. The pointer is only good
// until that vector reallocates, for example on a push_back to the same list.
template <typename Record> Record* findIn(std::vector<Record>& list, const std::string& id) {
    for (auto& r : list)
        if (r.id == id) return &r;
    return nullptr;
}

// Removes every record with that id; when there is none, the list is left as it was.
template <typename Record> void eraseById(std::vector<Record>& list, const std::string& id) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Record& r) { return r.id == id; }), list.end());
}

// A match is overwritten where it stands, so the record keeps its place in the order; a new id
// goes to the end.
template <typename Record> void replaceOrAppend(std::vector<Record>& list, const Record& record) {
    if (Record* existing = findIn(list, record.id))
        *existing = record;
    else
        list.push_back(record);
}

// A missing id counts as no folder, so callers drop dangling and absent references the same way.
// Only this workspace's folders are searched.
bool hasFolder(const DocState& s, const std::optional<std::string>& id) {
    return id && std::any_of(s.folders.begin(), s.folders.end(), [&](const Folder& f) { return f.id == *id; });
}

// A record's texts by the words the user knows them by. Every file we write must read back, so a
// text that is not UTF-8 (a Latin-1 file name, say) is refused before anything changes.
using Texts = std::initializer_list<std::pair<const char*, const std::optional<std::string>>>;

// Texts are checked in list order and the first invalid one throws, before the caller has changed
// anything. Absent optional texts are skipped. The record's name is sanitized for the message,
// because the name itself may be the bad text.
void requireUtf8(const std::string& name, Texts texts) {
    for (const auto& [label, text] : texts)
        if (text && !isValidUtf8(*text))
            throw StoreError(curlyQuoted(sanitizeUtf8(name)) + " couldn't be saved because its " + label +
                             " isn't valid UTF-8 text. Change it and try again.");
}

// Ids and folder or credential references are checked too, since they are written to the file like
// any other text.
void requireUtf8(const Conn& c) {
    requireUtf8(c.name, {{"name", c.name},
                         {"computer name or address", c.host},
                         {"user name", c.username},
                         {"key path", c.keyPath},
                         {"domain", c.domain},
                         {"remote folder", c.sftpPath},
                         {"notes", c.notes},
                         {"user name", c.usernameOverride},
                         {"identifier", c.id},
                         {"folder", c.folderId},
                         {"credential", c.credentialId}});
}

void requireUtf8(const Cred& c) {
    requireUtf8(c.name, {{"name", c.name},
                         {"user name", c.username},
                         {"key path", c.keyPath},
                         {"description", c.description},
                         {"notes", c.notes},
                         {"identifier", c.id},
                         {"folder", c.folderId}});
}

void requireUtf8(const Folder& f) {
    requireUtf8(f.name, {{"name", f.name}, {"identifier", f.id}, {"folder", f.parentId}});
}


}  // namespace

// Returns a copy of the local workspace's credentials, or an empty list when that workspace isn't
// open.
std::vector<Cred> Store::applicationCredentials() const {
    DocPtr l = findDoc(kLocalDocId);
    return l ? l->credentials : std::vector<Cred>{};
}

// Each connection that uses the credential loses the reference but keeps the user name and key
// path it got through it, switching to key login when there is a key. Connections that use other
// credentials are untouched.
void Store::detach(DocState& s, const Cred& cred) {
    for (auto& c : s.connections) {
        if (c.credentialId != cred.id) continue;
        c.credentialId.reset();
        if (!cred.username.empty()) c.username = cred.username;
        if (cred.keyPath) {
            c.authMethod = AuthMethod::key;
            c.keyPath = cred.keyPath;
        }
    }
}

// The record is taken by value. The UTF-8 check runs before any change. An id already held by
// another open workspace means the connection is moving there; otherwise it is replaced in place
// or appended.
void Store::saveConnection(Conn conn, const std::optional<std::string>& password,
                           const std::optional<std::string>& passphrase) {
    DocPtr target = findDoc(conn.docId);
    if (!target) throw StoreError("That workspace isn't open.");
    requireUtf8(conn);
    DocPtr owner = docOf(conn.id);
    if (owner && owner != target) {
        moveConnection(conn, *owner, *target, password, passphrase);
        return;
    }
    // The touch comes before every edit, so a failed persist gives the target back its exact
    // earlier records and secrets.
    Change change(*this);
    change.touch(*target);
    replaceOrAppend(target->connections, conn);
    setSecret(*target, conn.id, SecretKind::password, password);
    setSecret(*target, conn.id, SecretKind::passphrase, passphrase);
    change.persist(*target);
}

void Store::moveConnection(const Conn& conn, DocState& from, DocState& to, const std::optional<std::string>& password,
                           const std::optional<std::string>& passphrase) {
    // Everything that can fail is checked before anything changes; the target is written first
    // and the source last, so a failure leaves the connection and its secrets where they were.
    std::optional<std::string> carried[2] = {password, passphrase};
    // Any secret the caller didn't pass is carried from the source. When none comes back but the
    // source stores one, the only thing stopping the move is a lock, and the error says which
    // unlock is needed. For example, with a password given and no passphrase, only index 1 is
    // looked up.
    for (int i = 0; i < 2; ++i) {
        if (carried[i]) continue;
        carried[i] = secretForConnection(conn.id, kKinds[i]);
        if (!carried[i] && isStored(from, conn.id, kKinds[i])) {
            if (from.isLocked()) throw StoreError("Unlock " + curlyQuoted(from.info.name) + " first.");
            if (!from.secrets.isPasswordMode() && !Vault::key()) throw StoreError("Unlock your workspaces first.");
        }
    }
    // Empty strings don't count as secrets, so a connection with no real secret can still move
    // into a locked target.
    const bool carriesSecret = (carried[0] && !carried[0]->empty()) || (carried[1] && !carried[1]->empty());
    if (carriesSecret && to.isLocked())
        throw StoreError(curlyQuoted(to.info.name) + " is locked. Unlock it to save passwords in it.");
    if (carriesSecret && !to.secrets.isPasswordMode() && !Vault::key())
        throw StoreError("Unlock your workspaces first.");

    Conn moved = conn;
    // The credential reference stays when the target or the local library has that credential. If
    // only the source has it, its user name and key path are copied in, as detach does, and the
    // reference is dropped. If no workspace has it, the reference stays unchanged.
    if (moved.credentialId && !findIn(to.credentials, *moved.credentialId)) {
        DocPtr local = findDoc(kLocalDocId);
        bool inLibrary = local && findIn(local->credentials, *moved.credentialId);
        if (!inLibrary) {
            if (Cred* cred = findIn(from.credentials, *moved.credentialId)) {
                if (!cred->username.empty()) moved.username = cred->username;
                if (cred->keyPath) {
                    moved.authMethod = AuthMethod::key;
                    moved.keyPath = cred->keyPath;
                }
                moved.credentialId.reset();
            }
        }
    }
    // A folder the target doesn't have would dangle, so the connection goes to the top level
    // instead.
    if (!hasFolder(to, moved.folderId)) moved.folderId.reset();

    Change change(*this);
    change.touch(to);
    to.connections.push_back(moved);
    setSecret(to, moved.id, SecretKind::password, carried[0]);
    setSecret(to, moved.id, SecretKind::passphrase, carried[1]);
    // The target is written first. If its file was not written, rethrowing lets the Change restore
    // the target, and the source was never touched.
    try {
        change.persist(to);
    } catch (...) {
        // Once the target's file holds the connection (only the vault or its side file failed),
        // the move goes on: taking it back would leave it in two files.
        if (!change.written(to)) throw;
        // The source is cleared before the original error is passed on.
        removeMovedConnection(change, conn.id, from);
        throw;
    }
    removeMovedConnection(change, conn.id, from);
}

// The source joins the same Change, so a failure here restores only the source. The target keeps
// the connection because its file was already written.
void Store::removeMovedConnection(Change& change, const std::string& id, DocState& from) {
    change.touch(from);
    eraseById(from.connections, id);
    dropSecrets(from, id);
    change.persist(from);
}

void Store::saveCredential(Cred cred, const std::optional<std::string>& password,
                           const std::optional<std::string>& passphrase) {
    DocPtr d = findDoc(cred.docId);
    if (!d) throw StoreError("That workspace isn't open.");
    requireUtf8(cred);
    DocPtr owner = docOf(cred.id);
    if (owner && owner != d) throw StoreError("Credentials stay in their workspace (connections there use them).");
    // Credentials in the local workspace never sit in a folder, and a folder this workspace lacks
    // is dropped. Both cases leave the credential at the top level.
    if (!hasFolder(*d, cred.folderId) || d->info.id == kLocalDocId) cred.folderId.reset();
    Change change(*this);
    change.touch(*d);
    replaceOrAppend(d->credentials, cred);
    setSecret(*d, cred.id, SecretKind::password, password);
    setSecret(*d, cred.id, SecretKind::passphrase, passphrase);
    change.persist(*d);
    // Library credentials are shared with foreign files, so they are pushed out again after each
    // change.
    if (d->info.id == kLocalDocId) refreshApplicationCredentials();
}

void Store::saveFolder(Folder folder) {
    DocPtr d = findDoc(folder.docId);
    if (!d) throw StoreError("That workspace isn't open.");
    requireUtf8(folder);
    DocPtr owner = docOf(folder.id);
    if (owner && owner != d) throw StoreError("Folders can only be moved within the same workspace.");
    // An unknown parent makes the folder a top-level folder.
    if (!hasFolder(*d, folder.parentId)) folder.parentId.reset();
    Change change(*this);
    change.touch(*d);
    replaceOrAppend(d->folders, folder);
    change.persist(*d);
}

void Store::deleteConnection(std::string id) {
    DocPtr d = docOf(id);
    // Deleting an id that no open workspace holds does nothing.
    if (!d) return;
    Change change(*this);
    change.touch(*d);
    eraseById(d->connections, id);
    dropSecrets(*d, id);
    change.persist(*d);
}

void Store::deleteFolder(std::string id) {
    DocPtr d = docOf(id);
    if (!d) return;
    Folder* folder = findIn(d->folders, id);
    if (!folder) return;
    // Copied because eraseById shifts the vector that folder points into. Children are moved up
    // one level: in A > B > C, deleting B makes C a child of A. Deleting a top-level folder moves
    // its contents to the top level.
    const std::optional<std::string> parent = folder->parentId;
    Change change(*this);
    change.touch(*d);
    for (auto& f : d->folders)
        if (f.parentId == id) f.parentId = parent;
    for (auto& c : d->connections)
        if (c.folderId == id) c.folderId = parent;
    for (auto& c : d->credentials)
        if (c.folderId == id) c.folderId = parent;
    eraseById(d->folders, id);
    change.persist(*d);
}

void Store::deleteCredential(std::string id) {
    DocPtr d = docOf(id);
    if (!d) return;
    Cred* found = findIn(d->credentials, id);
    if (!found) return;
    // Copied for the same reason: the credential is erased below, but detach still needs its user
    // name and key path.
    const Cred cred = *found;
    // Each workspace keeps what its own file got: a failure part way leaves the ones written
    // detached and the credential where it was.
    Change change(*this);
    // Only workspaces whose connections use the credential are touched, and each is persisted on
    // its own before the owner.
    for (const auto& other : docs) {
        if (other == d) continue;
        bool uses = std::any_of(other->connections.begin(), other->connections.end(),
                                [&](const Conn& c) { return c.credentialId == id; });
        if (!uses) continue;
        change.touch(*other);
        detach(*other, cred);
        change.persist(*other);
    }
    // The owner goes last, so a failure before this point leaves the credential itself in place.
    change.touch(*d);
    detach(*d, cred);
    eraseById(d->credentials, id);
    dropSecrets(*d, id);
    change.persist(*d);
    if (d->info.id == kLocalDocId) refreshApplicationCredentials();
}

std::string Store::duplicateConnection(std::string id) {
    DocPtr d = docOf(id);
    // An unknown id is returned as it was, so the caller gets no new id back.
    if (!d) return id;
    Conn* source = findIn(d->connections, id);
    if (!source) return id;
    // Copied before push_back, which may leave source dangling. A connection named Web becomes Web
    // copy.
    Conn copy = *source;
    copy.id = newRecordId();
    copy.name = source->name + " copy";
    Change change(*this);
    change.touch(*d);
    // The foreign file, the raw JSON and the secrets each get their own entry under the new id, so
    // the two connections share nothing.
    if (d->rtsz) d->rtsz->clone(id, copy.id, copy.name);
    d->connections.push_back(copy);
    if (auto raw = d->raw.find(id); raw != d->raw.end()) {
        nlohmann::json duplicate = raw->second;
        if (duplicate.is_object()) duplicate["id"] = copy.id;
        d->raw[copy.id] = std::move(duplicate);
    }
    for (SecretKind kind : kKinds)
        if (auto value = readSecret(*d, id, kind)) setSecret(*d, copy.id, kind, value);
    change.persist(*d);
    return copy.id;
}

std::string Store::copyCredential(std::string credentialId, const std::string& targetDocId) {
    DocPtr source = docOf(credentialId);
    Cred* cred = source ? findIn(source->credentials, credentialId) : nullptr;
    if (!cred) throw StoreError("That credential isn't open any more.");
    DocPtr target = findDoc(targetDocId);
    if (!target) throw StoreError("That workspace isn't open.");
    if (source->isLocked()) throw StoreError("Unlock " + curlyQuoted(source->info.name) + " first.");
    if (target->isLocked()) throw StoreError("Unlock " + curlyQuoted(target->info.name) + " first.");

    // Only the descriptive fields are copied. The folder is left out because it belongs to the
    // source workspace.
    Cred copy;
    copy.docId = targetDocId;
    copy.name = cred->name;
    copy.username = cred->username;
    copy.keyPath = cred->keyPath;
    copy.description = cred->description;
    copy.notes = cred->notes;
    requireUtf8(copy);
    // Secrets are read before the Change starts, while both workspaces are known to be unlocked.
    auto password = readSecret(*source, credentialId, SecretKind::password);
    auto passphrase = readSecret(*source, credentialId, SecretKind::passphrase);

    // The copy and the connections that follow it are written at once.
    Change change(*this);
    change.touch(*target);
    target->credentials.push_back(copy);
    setSecret(*target, copy.id, SecretKind::password, password);
    setSecret(*target, copy.id, SecretKind::passphrase, passphrase);
    // When a library credential is copied into a workspace, that workspace's connections that used
    // it switch to the copy.
    if (source->info.id == kLocalDocId)
        for (Conn& conn : target->connections)
            if (conn.credentialId == credentialId) conn.credentialId = copy.id;
    change.persist(*target);
    if (target->info.id == kLocalDocId) refreshApplicationCredentials();
    return copy.id;
}

int Store::importCredentials(const fs::path& path) {
    const std::string fileName = path.filename().string();
    std::string bytes;
    try {
        bytes = readFileBytes(path);
    } catch (const StoreError&) {
        throw StoreError("Couldn't read " + fileName + ".");
    }

    struct Found {
        Cred cred;
        std::optional<std::string> password, passphrase;
    };
    std::vector<Found> found;
    // An .rtsz file brings credentials without secrets. A workspace file brings its secrets along
    // with them.
    if (RtszFile::isRtsz(bytes)) {
        for (const auto& c : RtszFile::parse(bytes).model().credentials) found.push_back({c, std::nullopt, std::nullopt});
    } else {
        DocPtr file;
        try {
            file = readWorkspaceDocument(bytes, path);
        } catch (const std::exception&) {
            throw StoreError(fileName + " isn't a Brivane workspace (.brvz) or an .rtsz file with credentials.");
        }
        for (const auto& c : file->credentials)
            found.push_back({c, readSecret(*file, c.id, SecretKind::password),
                             readSecret(*file, c.id, SecretKind::passphrase)});
    }

    DocPtr local = findDoc(kLocalDocId);
    if (!local) throw StoreError("That workspace isn't open.");

    Change change(*this);
    change.touch(*local);
    int added = 0;
    for (auto& f : found) {
        // A credential whose id is already open in any workspace is skipped, so importing the same
        // file twice adds nothing the second time.
        if (docOf(f.cred.id)) continue;
        Cred cred = f.cred;
        cred.docId = kLocalDocId;
        // Imported credentials join the local library, which keeps no folders.
        cred.folderId.reset();
        local->credentials.push_back(cred);
        ++added;
        setSecret(*local, cred.id, SecretKind::password, f.password);
        setSecret(*local, cred.id, SecretKind::passphrase, f.passphrase);
    }
    // With nothing added, nothing was changed, so there is nothing to write and the Change has
    // nothing to undo.
    if (added == 0) return 0;
    change.persist(*local);
    refreshApplicationCredentials();
    return added;
}

}  // namespace brivane
