// SPDX-License-Identifier: GPL-3.0-or-later
// Saved secrets of the records and workspace passwords. A workspace keeps its secrets in the
// vault ("keychain") or inside its own document under a key derived from its password.
#include <tuple>

#include "core/crypto/Base64.h"
#include "core/crypto/DocCrypto.h"
#include "core/crypto/Scrypt.h"
#include "core/records/StoreError.h"
#include "core/secrets/Vault.h"
#include "core/store/Store.h"
#include "core/store/StoreChange.h"
#include "core/util/CurlyQuoted.h"

namespace brivane {
using nlohmann::json;

namespace {

// Decrypting "check" with the right key gives exactly this text; it is never stored in clear.
constexpr const char* kMarkerText = "brivane-workspace-check-1";
// The two secrets a record can hold; dropSecrets, protect and forgetDocumentPassword handle both
// kinds for each record id.
constexpr SecretKind kKinds[] = {SecretKind::password, SecretKind::passphrase};

// Built in one allocation: the model asks for every record's secrets at each refresh.
void assignJoined(std::string& out, std::initializer_list<std::string_view> parts) {
    // Sums the part sizes first so the reserve below makes one allocation: for an id "c1" and a
    // kind name of 8 bytes, 2 + 1 + 8 = 11 bytes are reserved.
    std::size_t size = 0;
    for (std::string_view p : parts) size += p.size();
    // clear keeps the capacity, so the buffer that hasSecret reuses only grows when a longer name
    // arrives.
    out.clear();
    out.reserve(size);
    for (std::string_view p : parts) out.append(p);
}
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    assignJoined(out, parts);
    return out;
}
// Key of a secret inside the document's own secrets section, "<itemId>:<kind>"; it carries no
// workspace id because the section belongs to one document.
std::string itemName(const std::string& itemId, SecretKind kind) { return joined({itemId, ":", name(kind)}); }
std::string vaultName(const DocState& s, const std::string& itemId, SecretKind kind) {
    // Vault account name, prefixed with the workspace id so the same record id in two workspaces
    // names two separate accounts.
    return joined({s.info.id, "/", itemId, "/", name(kind)});
}
// Vault account that holds a remembered workspace password, one per document id.
std::string rememberedName(const std::string& docId) { return "docpw/" + docId; }

// A missing or non-integer member gives the fallback, a negative integer gives nullopt so
// unlockWith refuses, and any other integer is returned as uint64.
std::optional<std::uint64_t> kdfNumber(const json& kdf, const char* key, std::uint64_t fallback) {
    auto it = kdf.find(key);
    if (it == kdf.end() || !it->is_number_integer()) return fallback;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    auto v = it->get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

// Erases `name` from an object-valued "secrets" member of `extra`; a missing or non-object member
// is left as it is.
void removeFromKeptSecrets(DocState& s, const std::string& name) {
    auto it = s.extra.find("secrets");
    if (it != s.extra.end() && it->is_object()) it->erase(name);
}

}  // namespace

// The scrypt parameters written into each new password box; the function-local static builds the
// json once, on first use.
const json& Store::kdfParams() {
    static const json params = {{"N", 32768}, {"r", 8}, {"p", 1}};
    return params;
}

std::optional<std::string> Store::readSecret(const DocState& s, const std::string& itemId, SecretKind kind) const {
    // Password mode reads the ciphertext from the document's section and needs the key from
    // unlockWith, so a locked workspace reports nothing; vault mode asks the vault by account
    // name.
    if (s.secrets.isPasswordMode()) {
        if (!s.key) return std::nullopt;
        auto it = s.secrets.items.find(itemName(itemId, kind));
        if (it == s.secrets.items.end()) return std::nullopt;
        return DocCrypto::decrypt(it->second, *s.key);
    }
    return Vault::get(vaultName(s, itemId, kind));
}

// Unlike hasSecret, a locked password-mode workspace still reports its entries because only
// presence is checked; protect uses this to find secrets it cannot read yet.
bool Store::isStored(const DocState& s, const std::string& itemId, SecretKind kind) const {
    if (s.secrets.isPasswordMode()) return s.secrets.items.count(itemName(itemId, kind)) > 0;
    return Vault::has(vaultName(s, itemId, kind));
}

// Gives the same answer as isStored, except that a locked password-mode workspace reports no
// secret.
bool Store::hasSecret(const DocState& s, const std::string& itemId, SecretKind kind) const {
    // Every refresh asks this twice for each record: the name goes into a buffer kept per
    // thread, so asking allocates nothing.
    thread_local std::string item;
    if (s.secrets.isPasswordMode()) {
        if (!s.key) return false;
        // Builds the same text as itemName, reusing the buffer's capacity.
        assignJoined(item, {itemId, ":", name(kind)});
        return s.secrets.items.count(item) > 0;
    }
    // Builds the same text as vaultName.
    assignJoined(item, {s.info.id, "/", itemId, "/", name(kind)});
    return Vault::has(item);
}

// nullopt leaves the secret as it is, an empty string deletes it, and any other text saves it.
void Store::setSecret(DocState& s, const std::string& itemId, SecretKind kind, const std::optional<std::string>& value) {
    if (!value) return;
    const std::string item = itemName(itemId, kind);
    if (s.secrets.isPasswordMode()) {
        // Deleting needs no key, so it also works while the workspace is locked.
        if (value->empty()) {
            s.secrets.items.erase(item);
            return;
        }
        if (!s.key) throw StoreError(curlyQuoted(s.info.name) + " is locked. Unlock it to save passwords in it.");
        s.secrets.items[item] = DocCrypto::encrypt(*value, *s.key);
        return;
    }
    // Vault writes are only queued in vaultPending here. Saving a value needs the vault unlocked,
    // but queuing a removal (nullopt) does not.
    if (!value->empty() && !Vault::key()) throw StoreError("Unlock your workspaces first.");
    std::optional<SecretBytes> stored;
    if (!value->empty()) stored = SecretBytes(*value);
    s.vaultPending.push_back({vaultName(s, itemId, kind), std::move(stored)});
    // Any entry with the same name in the section is dropped, leaving the queued vault entry as
    // the only copy.
    s.secrets.items.erase(item);
}

// dropSecrets forgets both secrets of a record. In vault mode it queues a removal for each kind,
// and in either mode it erases the names from the section and from the kept extra member.
void Store::dropSecrets(DocState& s, const std::string& itemId) {
    for (SecretKind kind : kKinds) {
        if (!s.secrets.isPasswordMode()) s.vaultPending.push_back({vaultName(s, itemId, kind), std::nullopt});
        s.secrets.items.erase(itemName(itemId, kind));
        removeFromKeptSecrets(s, itemName(itemId, kind));
    }
}

// protect moves every readable secret of the connections and credentials to a new place. That is a
// fresh password box when `password` is non-empty, otherwise the vault; afterwards the password is
// remembered in the vault or any remembered one is cleared.
void Store::protect(DocState& s, const std::optional<std::string>& password, bool remember) {
    // Everything is worked out aside first; the workspace changes only when all of it succeeded,
    // so a failure leaves every saved secret readable where it was.
    std::vector<std::tuple<std::string, SecretKind, std::string>> collected;
    auto collect = [&](const std::string& id) {
        for (SecretKind kind : kKinds) {
            // Kinds with nothing saved are skipped before the lock checks, so they never cause a
            // throw.
            if (!isStored(s, id, kind)) continue;
            if (s.secrets.isPasswordMode() && !s.key) throw StoreError("Unlock " + curlyQuoted(s.info.name) + " first.");
            if (!s.secrets.isPasswordMode() && !Vault::key()) throw StoreError("Unlock your workspaces first.");
            // A stored secret that still reads as absent is not carried into the new place.
            if (auto value = readSecret(s, id, kind)) collected.emplace_back(id, kind, *value);
        }
    };
    for (const auto& c : s.connections) collect(c.id);
    for (const auto& c : s.credentials) collect(c.id);

    // An empty password counts as none: the secrets go to the vault and the section becomes an
    // empty SecretBox.
    const bool toPassword = password && !password->empty();
    SecretBox box;
    std::optional<SecretBytes> key;
    if (toPassword) {
        // A fresh 16-byte salt gives a new key even for the same password; it is saved in base64
        // in the kdf object so unlockWith can derive the key again.
        const std::string salt = DocCrypto::randomBytes(16);
        json kdf = kdfParams();
        kdf["salt"] = base64Encode(salt);
        // Derives a 32-byte key with the same N, r and p that kdfParams records.
        key = Scrypt::derive(*password, salt, 32768, 8, 1, 32);
        if (!key) throw StoreError("The workspace password couldn't be set.");
        box.mode = "password";
        box.kdf = kdf;
        // This encrypted marker is what unlockWith decrypts to tell the right password from a
        // wrong one.
        box.check = DocCrypto::encrypt(kMarkerText, *key);
        for (const auto& [id, kind, value] : collected) box.items[itemName(id, kind)] = DocCrypto::encrypt(value, *key);
    } else if (!collected.empty() && !Vault::key()) {
        throw StoreError("Unlock your workspaces first.");
    }

    // Commit. Secrets that move into the vault are written there before the section changes.
    std::vector<std::string> written;
    if (!toPassword) {
        for (const auto& [id, kind, value] : collected) {
            const std::string account = vaultName(s, id, kind);
            // When a vault write fails after secrets were taken from a password section, the
            // accounts already written are cleared again. The throw then leaves the box, key and
            // cleanup list of s unchanged.
            if (!Vault::set(account, std::string_view(value))) {
                if (s.secrets.isPasswordMode())
                    for (const auto& a : written) Vault::set(a, std::nullopt);
                throw StoreError("The password couldn't be saved.");
            }
            written.push_back(account);
        }
    } else if (!s.secrets.isPasswordMode()) {
        // The vault copies are removed only once the document that now holds them is saved.
        for (const auto& [id, kind, value] : collected) s.vaultCleanup.push_back({vaultName(s, id, kind), itemName(id, kind)});
    }
    // Back in vault mode the vault copies are the live ones, so pending cleanups that would delete
    // them after the next save are cancelled.
    if (!toPassword) s.vaultCleanup.clear();
    // Removes each record's names from the kept extra member, as dropSecrets does.
    for (const auto& c : s.connections)
        for (SecretKind kind : kKinds) removeFromKeptSecrets(s, itemName(c.id, kind));
    for (const auto& c : s.credentials)
        for (SecretKind kind : kKinds) removeFromKeptSecrets(s, itemName(c.id, kind));
    // Box and key change together: a password box arrives with its key, so the workspace stays
    // unlocked, and vault mode leaves the key empty.
    s.secrets = std::move(box);
    s.key = std::move(key);

    // The password is remembered only when a non-empty one is set with remember; in every other
    // case a stored one is cleared.
    const std::string remembered = rememberedName(s.info.id);
    if (toPassword && remember)
        Vault::set(remembered, std::string_view(*password));
    else if (Vault::has(remembered))
        Vault::set(remembered, std::nullopt);
}

bool Store::unlockWith(DocState& s, const std::string& password) const {
    // Every malformed-box check returns false without touching s.key, so a damaged document simply
    // stays locked.
    if (!s.secrets.kdf || !s.secrets.kdf->is_object() || s.secrets.kdf->empty() || !s.secrets.check) return false;
    auto saltText = s.secrets.salt();
    if (!saltText) return false;
    auto salt = base64Decode(*saltText);
    if (!salt) return false;
    // Missing parameters fall back to the values kdfParams writes.
    auto n = kdfNumber(*s.secrets.kdf, "N", 32768);
    auto r = kdfNumber(*s.secrets.kdf, "r", 8);
    auto p = kdfNumber(*s.secrets.kdf, "p", 1);
    if (!n || !r || !p) return false;
    auto key = Scrypt::derive(password, *salt, *n, *r, *p, 32);
    if (!key) return false;
    auto marker = DocCrypto::decrypt(*s.secrets.check, *key);
    // A wrong password gives a different key, so decryption fails or yields other text; in both
    // cases the key is not stored.
    if (!marker || *marker != kMarkerText) return false;
    s.key = std::move(*key);
    return true;
}

// Throws for a workspace that is not open and returns false for a wrong password; the password is
// remembered only after the unlock succeeds.
bool Store::unlock(const std::string& docId, const std::string& password, bool remember) {
    DocPtr s = findDoc(docId);
    if (!s) throw StoreError("That workspace isn't open.");
    if (!unlockWith(*s, password)) return false;
    if (remember) Vault::set(rememberedName(docId), std::string_view(password));
    return true;
}

// Tries the remembered password quietly; a wrong or outdated one leaves the workspace locked and
// reports nothing.
void Store::unlockRememberedPassword(DocState& s) {
    if (!s.isLocked()) return;
    if (auto remembered = Vault::get(rememberedName(s.info.id))) unlockWith(s, *remembered);
}

void Store::unlockRemembered() {
    for (const auto& s : docs) unlockRememberedPassword(*s);
}

// Only an unlocked workspace that has a path and is not .rtsz can change its password; each of the
// other cases throws before anything is touched.
void Store::setDocumentPassword(const std::string& docId, const std::optional<std::string>& password, bool remember) {
    DocPtr s = findDoc(docId);
    if (!s) throw StoreError("That workspace isn't open.");
    if (!s->info.path)
        throw StoreError("\u201cMy Connections\u201d always keeps its passwords on this computer. Use Save Workspace "
                         "As\u2026 to make a portable copy with a password.");
    if (s->rtsz)
        throw StoreError(curlyQuoted(s->info.name) +
                         " is an .rtsz file, so passwords you save stay on this computer. For a workspace password, "
                         "use Save Workspace As\u2026 \u2192 Brivane Workspace.");
    if (s->isLocked()) throw StoreError("Unlock " + curlyQuoted(s->info.name) + " first.");
    // protect runs between touch and persist; when it throws, persist is never reached.
    Change change(*this);
    change.touch(*s);
    protect(*s, password, remember);
    change.persist(*s);
}

void Store::forgetDocumentPassword(const std::string& docId) {
    DocPtr s = findDoc(docId);
    if (!s) throw StoreError("That workspace isn't open.");
    Change change(*this);
    change.touch(*s);
    // dropSecrets runs before the box is reset so that it still sees the old mode: vault removals
    // are queued only in vault mode.
    for (const auto& c : s->connections) dropSecrets(*s, c.id);
    for (const auto& c : s->credentials) dropSecrets(*s, c.id);
    s->key.reset();
    s->secrets = SecretBox{};
    s->vaultCleanup.clear();
    change.persist(*s);
    if (Vault::has(rememberedName(docId))) Vault::set(rememberedName(docId), std::nullopt);
}

// Connections in all documents are searched before credentials, then folders, so a connection id
// wins over a folder with the same id elsewhere; null when nothing matches.
DocPtr Store::docOf(const std::string& itemId) const {
    for (const auto& d : docs)
        for (const auto& c : d->connections)
            if (c.id == itemId) return d;
    for (const auto& d : docs)
        for (const auto& c : d->credentials)
            if (c.id == itemId) return d;
    for (const auto& d : docs)
        for (const auto& f : d->folders)
            if (f.id == itemId) return d;
    return nullptr;
}

// A connection linked to a credential uses that credential's secret when the credential lives in
// the same workspace or the local one and has a value; otherwise the connection's own secret is
// read.
std::optional<std::string> Store::secretForConnection(const std::string& connectionId, SecretKind kind) const {
    DocPtr w = docOf(connectionId);
    if (!w) return std::nullopt;
    const Conn* conn = nullptr;
    for (const auto& c : w->connections)
        if (c.id == connectionId) conn = &c;
    if (!conn) return std::nullopt;
    if (conn->credentialId) {
        DocPtr w2 = docOf(*conn->credentialId);
        if (w2 && (w2 == w || w2->info.id == kLocalDocId))
            if (auto value = readSecret(*w2, *conn->credentialId, kind)) return value;
    }
    return readSecret(*w, connectionId, kind);
}

std::optional<std::string> Store::secretForCredential(const std::string& credentialId, SecretKind kind) const {
    DocPtr w = docOf(credentialId);
    if (!w) return std::nullopt;
    return readSecret(*w, credentialId, kind);
}

}  // namespace brivane
