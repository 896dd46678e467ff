// SPDX-License-Identifier: GPL-3.0-or-later
// Foreign .rtsz workspaces in the store: reading, saving in place with a backup copy once per
// run, and the side file "rtsz.json" for connection settings the format cannot hold.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "core/formats/JsonWriter.h"
#include "core/records/StoreError.h"
#include "core/rtsz/RtszFile.h"
#include "core/store/Store.h"
#include "core/store/WorkspaceDocument.h"
#include "core/util/ReadFileBytes.h"

namespace brivane {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path sideFile() { return Store::supportDir() / "rtsz.json"; }

json readSideFile() {
    try {
        return Store::readJSON(sideFile());
    } catch (const std::exception&) {
        return json::object();
    }
}

// What "rtsz.json" keeps of one connection: only the settings that differ from what the
// foreign file gives by itself. `shown` is the login method the written file gives it.
json extrasEntry(const Conn& c, std::optional<AuthMethod> shown) {
    json e = json::object();
    if (!c.domain.empty()) e["domain"] = c.domain;
    if (c.rdpClient != RdpClient::embedded) e["rdpClient"] = std::string(name(c.rdpClient));
    if (c.rdpFullscreen) e["rdpFullscreen"] = true;
    if (c.vncClient != VncClient::embedded) e["vncClient"] = std::string(name(c.vncClient));
    if (c.vncViewOnly) e["vncViewOnly"] = true;
    if (!c.sftpPath.empty()) e["sftpPath"] = c.sftpPath;
    if (!c.usernameOverride.empty()) e["usernameOverride"] = c.usernameOverride;
    // Whenever the file, having no key for it, cannot show the method, whatever key path the
    // editor keeps unused. (Where the file shows a key, the file's key wins on reading.)
    if (isSshLike(c.proto) && c.authMethod != AuthMethod::key && shown && shown != AuthMethod::key &&
        shown != c.authMethod)
        e["authMethod"] = std::string(name(c.authMethod));
    return e;
}

void applyExtras(Conn& c, const json& e) {
    auto textOf = [&](const char* key) -> std::optional<std::string> {
        auto it = e.find(key);
        return it != e.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    };
    auto flagOf = [&](const char* key) -> std::optional<bool> {
        auto it = e.find(key);
        return it != e.end() && it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
    };
    if (auto v = textOf("domain")) c.domain = *v;
    if (auto v = textOf("rdpClient"))
        if (auto client = enumFromName<RdpClient>(*v)) c.rdpClient = *client;
    if (auto v = flagOf("rdpFullscreen")) c.rdpFullscreen = *v;
    if (auto v = textOf("vncClient"))
        if (auto client = enumFromName<VncClient>(*v)) c.vncClient = *client;
    if (auto v = flagOf("vncViewOnly")) c.vncViewOnly = *v;
    if (auto v = textOf("sftpPath")) c.sftpPath = *v;
    if (auto v = textOf("usernameOverride")) c.usernameOverride = *v;
    if (auto v = textOf("authMethod"); v && !c.keyPath) {
        if (*v == "password") c.authMethod = AuthMethod::password;
        if (*v == "agent") c.authMethod = AuthMethod::agent;
    }
}

}  // namespace

bool Store::looksForeign(const fs::path& path, const std::string& bytes) {
    const std::string ext = lowerExtension(path);
    return ext == "rtsz" || ext == "rts" || RtszFile::isRtsz(bytes);
}

DocPtr Store::readForeignWorkspace(const std::string& bytes, const fs::path& path) const {
    auto file = std::make_shared<RtszFile>(RtszFile::parse(bytes));
    RtszModel model = file->model();
    auto state = std::make_shared<DocState>();
    state->info = Doc{model.docId, model.name, DocFormat::rtsz, path.string(), false, false};
    state->rtsz = file;
    state->folders = std::move(model.folders);
    state->credentials = std::move(model.credentials);
    state->connections = std::move(model.connections);

    json side = readSideFile();
    auto workspace = side.find(model.docId);
    if (workspace != side.end() && workspace->is_object()) {
        auto extras = workspace->find("extras");
        if (extras != workspace->end() && extras->is_object()) {
            bool allObjects = true;
            for (const auto& [id, entry] : extras->items()) allObjects = allObjects && entry.is_object();
            if (allObjects)
                for (auto& c : state->connections)
                    if (auto e = extras->find(c.id); e != extras->end()) applyExtras(c, *e);
        }
    }
    return state;
}

DocPtr Store::newForeignWorkspace(const std::string& name, const fs::path& path) const {
    auto file = std::make_shared<RtszFile>(RtszFile::newFile(name));
    RtszModel model = file->model();
    auto state = std::make_shared<DocState>();
    state->info = Doc{model.docId, name, DocFormat::rtsz, path.string(), false, false};
    state->rtsz = file;
    state->folders = std::move(model.folders);
    state->credentials = std::move(model.credentials);
    state->connections = std::move(model.connections);
    state->backedUp = true;
    return state;
}

void Store::writeRtsz(DocState& state) {
    const fs::path path = *state.info.path;
    state.rtsz->apply(state.folders, state.connections, state.credentials);

    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    const mode_t mode = exists ? (st.st_mode & 07777) : 0644;
    if (!state.backedUp && exists) {
        // Written aside and renamed, so a failed copy never loses the previous backup.
        fs::path backup = path;
        backup += ".brivane-backup";
        // An old backup is replaced, never followed: a link there is removed first.
        std::error_code ignored;
        if (fs::is_symlink(fs::symlink_status(backup, ignored))) fs::remove(backup, ignored);
        writeAtomic(readFileBytes(path), backup, mode);
        state.backedUp = true;
    }
    writeAtomic(state.rtsz->serialize(), path, mode);
}

void Store::writeRtszSideFile(const DocState& state) {
    json side = readSideFile();
    json workspace = side.contains(state.info.id) && side[state.info.id].is_object() ? side[state.info.id]
                                                                                   : json::object();
    std::unordered_map<std::string, AuthMethod> shown;
    for (const auto& c : state.rtsz->model().connections) shown.try_emplace(c.id, c.authMethod);
    json extras = json::object();
    for (const auto& c : state.connections) {
        const auto it = shown.find(c.id);
        if (json e = extrasEntry(c, it == shown.end() ? std::nullopt : std::optional(it->second)); !e.empty())
            extras[c.id] = std::move(e);
    }
    workspace["extras"] = std::move(extras);
    side[state.info.id] = std::move(workspace);
    writeAtomic(writeStoredJson(side), sideFile(), 0600);
}

void Store::onLocalLoaded() { RtszFile::applicationCredentials = applicationCredentials(); }

void Store::refreshApplicationCredentials() {
    RtszFile::applicationCredentials = applicationCredentials();
    for (const auto& d : docs) {
        if (!d->rtsz) continue;
        try {
            reload(*d);
        } catch (const std::exception&) {
            // The workspace keeps what it showed; the next change tries again.
        }
    }
}

}  // namespace brivane
