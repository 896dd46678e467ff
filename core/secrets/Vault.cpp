// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/Vault.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/crypto/DocCrypto.h"
#include "core/formats/JsonReader.h"
#include "core/formats/JsonWriter.h"
#include "core/records/StoreError.h"
#include "core/secrets/Keyring.h"
#include "core/util/AtomicWrite.h"
#include "core/util/SupportDir.h"

namespace brivane {
namespace fs = std::filesystem;
namespace {

using Table = std::map<std::string, std::string>;

// The one process-wide vault state. items maps an account to its stored text, normally "bv1:" plus
// a ciphertext. loaded is set on the first table() call even when reading fails, so the file is
// read at most once until unload().
struct State {
    std::optional<SecretBytes> key;
    bool loaded = false;
    // The file existed but could not be read as a table; it is set aside before the next write.
    bool unreadable = false;
    Table items;
};

State& state() {
    static State s;
    return s;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// One bad member rejects the whole file: {"a":"bv1:x","b":1} gives no table. table() then marks
// the file unreadable rather than keeping only the string members.
std::optional<Table> parseTable(const std::string& text) {
    const std::optional<nlohmann::json> value = parseJson(text);
    if (!value || !value->is_object()) return std::nullopt;
    Table table;
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (!it.value().is_string()) return std::nullopt;
        table[it.key()] = it.value().get<std::string>();
    }
    return table;
}

// Lazily loads the file on first use. A missing file gives an empty table that is not marked
// unreadable. A file that cannot be opened, read or parsed gives an empty table with unreadable
// set, so has() answers false for every account until setAside() or the next commit renames the
// file away.
Table& table() {
    State& s = state();
    if (s.loaded) return s.items;
    s.loaded = true;
    s.items.clear();
    const fs::path path = Vault::file();
    std::error_code ec;
    // symlink_status counts a link itself, dangling or not, as present. An error reading the
    // status counts as no file.
    if (!fs::exists(fs::symlink_status(path, ec))) return s.items;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    if (in) buffer << in.rdbuf();
    std::optional<Table> parsed;
    if (in && !in.bad()) parsed = parseTable(buffer.str());
    if (parsed)
        s.items = std::move(*parsed);
    else
        s.unreadable = true;
    return s.items;
}

// Renames the vault file beside itself, "<name>.<why>-<time>", never over another file.
bool renameAside(const std::string& why) {
    // Seconds since the epoch name the copy; a taken name gets a counter. For instance
    // "secrets.json.set-aside-T", then "secrets.json.set-aside-T-1", "-2", and so on.
    const fs::path path = Vault::file();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string base = path.filename().string() + "." + why + "-" + std::to_string(now);
    std::error_code ec;
    fs::path target = path.parent_path() / base;
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = path.parent_path() / (base + "-" + std::to_string(n));
    fs::rename(path, target, ec);
    // Also true when the rename failed but nothing is left at the path, since then no file stands
    // in the way of the next write.
    return !ec || !fs::exists(fs::symlink_status(path, ec));
}

// Renames an unreadable vault file beside itself so that no write replaces it.
bool setAsideUnreadable() {
    State& s = state();
    // The flag is cleared only after a successful rename, so a failed rename is retried by the
    // next commit.
    if (!s.unreadable) return true;
    if (!renameAside("unreadable")) return false;
    s.unreadable = false;
    return true;
}

// Writes `next` and makes it the table; on any failure the table stays as it was.
bool commit(Table next) {
    // Renaming first keeps the atomic write from replacing the unreadable file. If that rename
    // fails, nothing is written.
    if (!setAsideUnreadable()) return false;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [account, value] : next) object[account] = value;
    try {
        // Any failure of the write reaches here as StoreError. The live table is replaced only
        // after the write succeeds, which is what keeps a failed commit from changing it.
        writeAtomic(writeStoredJson(object, SlashStyle::escaped), Vault::file(), 0600);
    } catch (const StoreError&) {
        return false;
    }
    state().items = std::move(next);
    return true;
}

std::optional<std::string> encryptEntry(std::string_view value, const SecretBytes& key) {
    try {
        // A StoreError from encryption becomes an absent entry, so set() and migrate() can skip
        // the account instead of throwing.
        return std::string(Vault::kPrefix) + DocCrypto::encrypt(value, key);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<SecretBytes> Vault::key() { return state().key; }

void Vault::setKey(std::optional<SecretBytes> key) { state().key = std::move(key); }

fs::path Vault::file() { return supportDir() / kFileName; }

bool Vault::has(const std::string& account) { return table().count(account) > 0; }

std::optional<std::string> Vault::get(const std::string& account) {
    const auto& key = state().key;
    if (!key) return std::nullopt;
    const Table& items = table();
    auto it = items.find(account);
    // An entry without the "bv1:" prefix reads as absent. The prefix is cut off before decrypting,
    // so DocCrypto sees only the ciphertext.
    if (it == items.end() || !startsWith(it->second, kPrefix)) return std::nullopt;
    return DocCrypto::decrypt(std::string_view(it->second).substr(std::string_view(kPrefix).size()), *key);
}

bool Vault::set(const std::string& account, std::optional<std::string_view> value) {
    // Works on a copy, so a refused key or a failed commit leaves the live table as it was.
    Table next = table();
    if (!value || value->empty()) {
        // Removing an account the vault does not hold succeeds without writing the file.
        if (!next.erase(account)) return true;
        return commit(std::move(next));
    }
    const auto& key = state().key;
    if (!key) return false;
    auto entry = encryptEntry(*value, *key);
    if (!entry) return false;
    next[account] = std::move(*entry);
    return commit(std::move(next));
}

void Vault::migrate(Keyring& keyring) {
    const auto key = state().key;
    if (!key) return;
    auto listed = keyring.accounts("");
    if (!listed) return;
    std::vector<std::string> older;
    for (auto& account : *listed)
        if (!startsWith(account, "app/")) older.push_back(std::move(account));
    // With no accounts outside "app/", the vault file is neither loaded nor written.
    if (older.empty()) return;

    Table next = table();
    bool changed = false;
    std::vector<std::string> done;  // leave the keyring once the vault is written
    for (const auto& account : older) {
        KeyringRead item = keyring.read(account);
        // An item that is missing or could not be read stays in the keyring, since it never enters
        // done.
        if (item.status != KeyringStatus::found) continue;
        std::optional<std::string> plain;
        // A keyring value already in vault form is decrypted with the current key; any other value
        // is taken as plain text.
        if (startsWith(item.value.view(), kPrefix))
            plain = DocCrypto::decrypt(item.value.view().substr(std::string_view(kPrefix).size()), *key);
        else
            plain = std::string(item.value.view());
        // Recorded before the checks below, so an undecryptable item or one the vault already
        // holds still leaves the keyring once this pass ends.
        done.push_back(account);
        // An undecryptable secret is given up; an account the vault already holds keeps the vault's value.
        if (!plain || next.count(account)) continue;
        if (auto entry = encryptEntry(*plain, *key)) {
            next[account] = std::move(*entry);
            changed = true;
        }
    }
    // If the write fails, nothing leaves the keyring. If nothing changed, for example every
    // account was already in the vault, the removals go ahead without a write.
    if (changed && !commit(std::move(next))) return;
    for (const auto& account : done) keyring.remove(account);
}

bool Vault::holdsEncryptedEntries() {
    for (const auto& [account, value] : table())
        if (startsWith(value, kPrefix)) return true;
    return false;
}

bool Vault::setAside() {
    // Loading first marks the table loaded, so the cleared table below stands and no later use
    // reads the file again.
    table();
    // With no vault file the rename fails but nothing is in the way, so this still succeeds.
    if (!renameAside("set-aside")) return false;
    State& s = state();
    s.items.clear();
    s.unreadable = false;
    return true;
}

// Also drops the key, so get() and set() refuse until setKey() is called again.
void Vault::unload() { state() = State{}; }

}  // namespace brivane
