// SPDX-License-Identifier: GPL-3.0-or-later
// The store: start-up, the built-in workspace, state files, saving, reloading and watching.
#include "core/store/Store.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <utility>

#include "core/formats/JsonReader.h"
#include "core/formats/JsonWriter.h"
#include "core/records/StoreError.h"
#include "core/secrets/Vault.h"
#include "core/store/RecordMapping.h"
#include "core/store/WorkspaceDocument.h"
#include "core/store/WorkspaceWatcher.h"
#include "core/util/ReadFileBytes.h"
#include "core/util/Utf8.h"

namespace brivane {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Any non-string element drops the whole list, not just that element; a missing or non-array
// member also gives an empty list.
std::vector<std::string> textList(const json& object, const char* key) {
    std::vector<std::string> out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
        if (!v.is_string()) return {};
        out.push_back(v.get<std::string>());
    }
    return out;
}

// False when the file cannot be read (only StoreError is caught), does not parse, or is not an
// object. On true both lists are set, each possibly empty.
bool readStateFile(const fs::path& path, std::vector<std::string>& open, std::vector<std::string>& recent) {
    std::optional<json> value;
    try {
        value = parseJson(readFileBytes(path));
    } catch (const StoreError&) {
        return false;
    }
    if (!value || !value->is_object()) return false;
    open = textList(*value, "open");
    recent = textList(*value, "recent");
    return true;
}

// Purely lexical: relative parts resolve against the working directory and ".." is folded, but
// symbolic links are not followed, so two links to one file stay two paths.
std::string standardized(const fs::path& path) { return fs::absolute(path).lexically_normal().string(); }

}  // namespace

std::optional<Conn> Store::conn(const json& object, const std::string& docId) { return connFromJson(object, docId); }

// Order matters: the state file gives `openPaths` before the remembered files are opened, and
// `onLocalLoaded` runs even when the built-in workspace failed to load, since loadLocal still
// inserts an empty one.
std::vector<std::string> Store::load() {
    std::vector<std::string> messages;
    const fs::path dir = supportDir();
    std::error_code ec;
    // The old file is renamed only when the new name is free; errors go to `ec` and are ignored.
    if (!fs::exists(dir / "rtsz.json", ec) && fs::exists(dir / "royal.json", ec))
        fs::rename(dir / "royal.json", dir / "rtsz.json", ec);

    loadState();
    try {
        loadLocal();
    } catch (const std::exception& e) {
        messages.push_back(std::string("My Connections: ") + e.what());
    }
    onLocalLoaded();

    // A copy, because `openFile` appends to `openPaths` while this loop runs. A file that fails to
    // open stays in `openPaths` for the next start.
    const std::vector<std::string> remembered = openPaths;
    for (const auto& path : remembered) {
        try {
            openFile(path);
        } catch (const std::exception& e) {
            messages.push_back(fs::path(path).filename().string() + ": " + e.what());
        }
    }
    return messages;
}

void Store::loadLocal() {
    // Taken once: a later reload reads the file as it is then.
    const std::shared_ptr<WorkspaceReadAhead> ahead = std::exchange(readAhead, nullptr);
    // Any earlier built-in workspace is dropped so a reload replaces it instead of adding a second
    // one at the front.
    docs.erase(std::remove_if(docs.begin(), docs.end(), [](const DocPtr& d) { return d->info.id == kLocalDocId; }),
               docs.end());
    const fs::path file = supportDir() / "data.json";
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        docs.insert(docs.begin(), readLocalFile({}));
        return;
    }
    try {
        // The read-ahead may have nothing for this file, in which case it is read here.
        DocPtr state = ahead ? ahead->take(file) : nullptr;
        docs.insert(docs.begin(), state ? std::move(state) : readLocalFile(file));
    } catch (const StoreError&) {
        // Never save over a file we could not read: set it aside and start empty.
        DocPtr state = readLocalFile({});
        std::time_t now = std::time(nullptr);
        fs::path aside = file;
        // For example "data.json.unreadable-1234", the number being seconds since the epoch.
        aside += ".unreadable-" + std::to_string(static_cast<long long>(now));
        fs::rename(file, aside, ec);
        // Only when the rename failed is saving refused: after a successful rename no data.json is
        // left to overwrite.
        if (ec) state->unreadable = true;
        docs.insert(docs.begin(), std::move(state));
        // Rethrown after the empty workspace is inserted, so `load` reports the message and the
        // built-in workspace still exists.
        throw;
    } catch (...) {
        // Not read, for another reason: keep the file as it is.
        DocPtr state = readLocalFile({});
        state->unreadable = true;
        docs.insert(docs.begin(), std::move(state));
        throw;
    }
}

// `readRecords` moves the three lists' elements out of `data`, so the loop below keeps only the
// other top-level members in `extra`, to be written back by `writeFile`.
DocPtr Store::readLocalFile(const fs::path& file) {
    auto state = std::make_shared<DocState>();
    state->info = Doc{kLocalDocId, "My Connections", DocFormat::local, std::nullopt, false, false};
    if (file.empty()) return state;
    json data = readJSON(file);
    readRecords(*state, data);
    for (auto& [key, value] : data.items())
        if (key != "folders" && key != "connections" && key != "credentials") state->extra[key] = value;
    return state;
}

void Store::loadState() {
    const fs::path dir = supportDir();
    std::vector<std::string> open, recentList;
    // state.json is read only when native-state.json is unreadable; when both fail, the lists keep
    // what they held.
    if (readStateFile(dir / "native-state.json", open, recentList) ||
        readStateFile(dir / "state.json", open, recentList)) {
        openPaths = std::move(open);
        recent = std::move(recentList);
    }
}

// Paths that are not valid UTF-8 stay in memory but are left out of the file.
void Store::saveState() {
    // A path that is not UTF-8 cannot be written into JSON; it is not remembered.
    auto storable = [](const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        std::copy_if(paths.begin(), paths.end(), std::back_inserter(out), [](const auto& p) { return isValidUtf8(p); });
        return out;
    };
    json state = json::object();
    state["open"] = storable(openPaths);
    state["recent"] = storable(recent);
    try {
        writeAtomic(writeStoredJson(state), supportDir() / "native-state.json", 0600);
    } catch (const std::exception&) {
        // The state file only helps the next start; a failed write is not the user's problem.
    }
}

// Moves `path` to the front, drops its older copy and keeps at most kMaxRecent. Example: recent
// [b, a, c], add a, gives [a, b, c].
void Store::addRecent(const std::string& path) {
    std::vector<std::string> list{path};
    for (const auto& p : recent)
        if (p != path) list.push_back(p);
    if (list.size() > kMaxRecent) list.resize(kMaxRecent);
    recent = std::move(list);
    if (onRecentChange) onRecentChange();
}

void Store::persist(DocState& state) {
    writeFile(state);
    afterWrite(state);
}

void Store::writeFile(DocState& state) {
    if (state.info.format == DocFormat::local) {
        if (state.unreadable)
            throw StoreError("\u201cMy Connections\u201d couldn't be read at start-up, so it isn't saved over.");
        // Starting from `extra` keeps top-level members this code does not know; "version" is only
        // defaulted to 1 when absent.
        json data = state.extra.is_object() ? state.extra : json::object();
        if (!data.contains("version")) data["version"] = 1;
        writeRecords(state, data);
        writeAtomic(writeStoredJson(data), supportDir() / "data.json", 0600);
        return;
    }
    // A non-built-in workspace without a path is not written, and its `lastMtime` stays.
    if (!state.info.path) return;
    const fs::path path = *state.info.path;
    if (state.rtsz)
        writeRtsz(state);
    else
        writeAtomic(writeWorkspaceDocument(state, path), path, 0600);
    // Recording the new mtime lets `onWatchSettled` tell this write from someone else's.
    state.lastMtime = mtime(path);
}

void Store::afterWrite(DocState& state) {
    // The file now holds the records these vault changes belong to. Each is tried; a failure
    // leaves the record saved without its new secret, and says so.
    bool vaultWritten = true;
    // The pending list is taken and emptied first. `Vault::set` is called before the `&&`, so
    // every change is tried even after one fails.
    for (const auto& change : std::exchange(state.vaultPending, {})) {
        std::optional<std::string_view> value;
        if (change.value) value = change.value->view();
        vaultWritten = Vault::set(change.account, value) && vaultWritten;
    }
    // The file now holds what these vault entries held.
    for (const auto& copy : state.vaultCleanup)
        if (state.secrets.isPasswordMode() && state.secrets.items.count(copy.item)) Vault::set(copy.account, std::nullopt);
    state.vaultCleanup.clear();
    if (state.rtsz && state.info.path) writeRtszSideFile(state);
    // Thrown last, after the side file of a foreign workspace is written.
    if (!vaultWritten) throw StoreError("The password couldn't be saved.");
}

DocPtr Store::readWorkspaceFile(const fs::path& path) const {
    const std::string bytes = readFileBytes(path);
    if (looksForeign(path, bytes)) return readForeignWorkspace(bytes, path);
    return readWorkspaceDocument(bytes, path);
}

void Store::reload(DocState& state) {
    if (!state.info.path) return;
    const fs::path path = *state.info.path;
    const std::string bytes = readFileBytes(path);
    // The format is chosen from how the workspace was opened, not by guessing from the bytes
    // again.
    DocPtr fresh = state.rtsz ? readForeignWorkspace(bytes, path) : readWorkspaceDocument(bytes, path);

    // Both salts absent counts as unchanged; gaining, losing or changing a salt counts as changed.
    const bool saltChanged = fresh->secrets.salt() != state.secrets.salt();
    state.info.name = fresh->info.name;
    state.folders = std::move(fresh->folders);
    state.connections = std::move(fresh->connections);
    state.credentials = std::move(fresh->credentials);
    state.raw = std::move(fresh->raw);
    state.kept = std::move(fresh->kept);
    state.extra = std::move(fresh->extra);
    state.secrets = std::move(fresh->secrets);
    state.rtsz = std::move(fresh->rtsz);
    state.vaultCleanup.clear();
    // The password was changed elsewhere: the workspace is locked again.
    if (saltChanged) state.key.reset();
    state.lastMtime = mtime(path);
}

void Store::watch(const DocPtr& state) {
    if (!state->info.path) return;
    std::weak_ptr<DocState> weakState = state;
    std::weak_ptr<int> alive = alive_;
    // The callback holds only weak pointers: a closed workspace or a destroyed Store (whose
    // `alive_` then expires) makes it do nothing, and `this` is used only while `alive_` lives.
    state->watcher = WorkspaceWatcher::start(*state->info.path, [this, weakState, alive] {
        if (alive.expired()) return;
        onWatchSettled(weakState);
    });
}

void Store::onWatchSettled(const std::weak_ptr<DocState>& weakState) {
    DocPtr state = weakState.lock();
    if (!state || !state->info.path) return;
    auto now = mtime(*state->info.path);
    // A missing mtime, or one equal to the last seen (for example after this store's own write),
    // is not a change.
    if (!now || now == state->lastMtime) return;
    try {
        reload(*state);
    } catch (const std::exception&) {
        return;  // lastMtime stays, so the next change tries again
    }
    // Called only when the reload succeeded.
    if (onExternalChange) onExternalChange();
}

DocPtr Store::openFile(const fs::path& path, bool /*remember: every opened file is remembered*/) {
    const std::string standard = standardized(path);
    // Paths are compared as standardized text, so the same file reached through another spelling
    // is found.
    for (const auto& d : docs)
        if (d->info.path == standard) return d;

    DocPtr state = readWorkspaceFile(standard);
    state->info.path = standard;
    // A second file with the same id (a copy of an open workspace) is refused before it is added
    // to `docs`.
    if (DocPtr existing = findDoc(state->info.id))
        throw StoreError("A copy of \u201c" + state->info.name + "\u201d is already open (" +
                         existing->info.path.value_or("My Connections") + ").");
    state->lastMtime = mtime(standard);
    docs.push_back(state);
    unlockRememberedPassword(*state);
    watch(state);
    // The path is remembered for the next start only once, but moves to the front of `recent` on
    // every open.
    if (std::find(openPaths.begin(), openPaths.end(), standard) == openPaths.end()) openPaths.push_back(standard);
    addRecent(standard);
    saveState();
    return state;
}

std::pair<std::string, bool> Store::openDocument(const fs::path& path) {
    DocPtr state = openFile(path);
    return {state->info.id, state->isLocked()};
}

void Store::closeDocument(const std::string& id) {
    DocPtr state = findDoc(id);
    if (!state) throw StoreError("That workspace isn't open.");
    if (state->info.format == DocFormat::local)
        throw StoreError("\u201cMy Connections\u201d is built in and stays open.");
    // The watcher goes first so no callback reloads a workspace being closed. The path leaves
    // `openPaths` but stays in `recent`.
    state->watcher.reset();
    docs.erase(std::remove(docs.begin(), docs.end(), state), docs.end());
    if (state->info.path)
        openPaths.erase(std::remove(openPaths.begin(), openPaths.end(), *state->info.path), openPaths.end());
    saveState();
}

DocState& Store::doc(const std::string& id) {
    DocPtr state = findDoc(id);
    if (!state) throw StoreError("That workspace isn't open.");
    return *state;
}

// The first workspace with that id, or null; `openFile` keeps ids unique.
DocPtr Store::findDoc(const std::string& id) const {
    for (const auto& d : docs)
        if (d->info.id == id) return d;
    return nullptr;
}

// The first workspace of the built-in format, or null before `loadLocal` has run.
DocPtr Store::local() const {
    for (const auto& d : docs)
        if (d->info.format == DocFormat::local) return d;
    return nullptr;
}

}  // namespace brivane
