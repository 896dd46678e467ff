// SPDX-License-Identifier: GPL-3.0-or-later
// Creating workspace files.
#include <algorithm>
#include <map>

#include "core/records/StoreError.h"
#include "core/store/Store.h"
#include "core/store/WorkspaceDocument.h"
#include "core/rtsz/RtszFile.h"
#include "core/util/CurlyQuoted.h"
#include "core/util/Utf8.h"

namespace brivane {
namespace fs = std::filesystem;

fs::path Store::workspacePath(const fs::path& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "brvz" || ext == "brivane" || ext == "rtsz") return path;
    fs::path fixed = path;
    fixed += ".brvz";
    return fixed;
}

void Store::refuseOpenPath(const std::string& path) const {
    for (const auto& d : docs)
        if (d->info.path == path)
            throw StoreError(curlyQuoted(d->info.name) + " is already open from that file. Close it first, or choose another name.");
}

std::string Store::createDocument(const fs::path& requested, const std::optional<std::string>& password,
                                  bool remember) {
    const fs::path path = fs::absolute(workspacePath(requested)).lexically_normal();
    refuseOpenPath(path.string());
    const std::string name = nameFromPath(path);

    auto state = std::make_shared<DocState>();
    if (lowerExtension(path) == "rtsz") {
        state = newForeignWorkspace(name, path);
    } else {
        state->info = Doc{newRecordId(), name, DocFormat::brivane, path.string(), false, false};
        protect(*state, password, remember);
    }
    persist(*state);

    docs.push_back(state);
    watch(state);
    openPaths.push_back(path.string());
    addRecent(path.string());
    saveState();
    return state->info.id;
}

}  // namespace brivane

namespace brivane {
namespace fs = std::filesystem;

std::string Store::saveDocumentAs(const std::string& docId, const fs::path& requested) {
    DocPtr d = findDoc(docId);
    if (!d) throw StoreError("That workspace isn't open.");
    const fs::path path = fs::absolute(workspacePath(requested)).lexically_normal();
    const bool foreign = lowerExtension(path) == "rtsz";
    const std::string name = nameFromPath(path);
    if (d->isLocked()) throw StoreError("Unlock " + curlyQuoted(d->info.name) + " first.");
    if (d->info.path != path.string()) refuseOpenPath(path.string());

    if (d->info.format != DocFormat::local) {
        // Worked out on a copy: when the new file cannot be written, the workspace stays at its
        // old place and format, and later changes still go to the old file.
        DocState moved = *d;
        if (moved.rtsz) moved.rtsz = std::make_shared<RtszFile>(*moved.rtsz);
        // The foreign file cannot carry a workspace password: its secrets go to the vault.
        if (foreign && moved.secrets.isPasswordMode()) protect(moved, std::nullopt, false);
        moved.watcher.reset();
        moved.info.path = path.string();
        moved.info.name = name;
        if (foreign) {
            if (moved.rtsz)
                moved.rtsz->setDocumentName(name);
            else
                moved.rtsz = std::make_shared<RtszFile>(RtszFile::newFile(name, moved.info.id));
            moved.info.format = DocFormat::rtsz;
            moved.backedUp = true;
        } else {
            moved.rtsz.reset();
            moved.info.format = DocFormat::brivane;
        }
        persist(moved);
        const std::string oldPath = d->info.path.value_or("");
        *d = std::move(moved);
        std::replace(openPaths.begin(), openPaths.end(), oldPath, path.string());
        watch(d);
        addRecent(path.string());
        saveState();
        return d->info.id;
    }

    // The built-in workspace stays; the copy gets its own record ids, with folder and credential
    // references and saved secrets following them, so no id is shared between the two.
    DocPtr copy = foreign ? newForeignWorkspace(name, path) : std::make_shared<DocState>();
    if (!foreign) copy->info = Doc{newRecordId(), name, DocFormat::brivane, path.string(), false, false};
    copy->backedUp = true;
    const std::string newId = copy->info.id;
    std::map<std::string, std::string> ids;
    for (const auto& f : d->folders) ids[f.id] = newRecordId();
    for (const auto& c : d->credentials) ids[c.id] = newRecordId();
    for (const auto& c : d->connections) ids[c.id] = newRecordId();
    auto remap = [&](const std::optional<std::string>& ref) -> std::optional<std::string> {
        if (!ref) return ref;
        auto it = ids.find(*ref);
        return it == ids.end() ? ref : std::optional<std::string>(it->second);
    };
    auto copyRaw = [&](const std::string& oldId, const std::string& id) {
        auto raw = d->raw.find(oldId);
        if (raw == d->raw.end()) return;
        nlohmann::json object = raw->second;
        if (object.is_object()) object["id"] = id;
        copy->raw[id] = std::move(object);
    };
    // Each record gets its new id, the copy's workspace id and its references remapped.
    auto copyRecords = [&](const auto& from, auto& to, auto remapReferences) {
        for (auto record : from) {
            const std::string oldId = record.id;
            record.id = ids[oldId];
            record.docId = newId;
            remapReferences(record);
            copyRaw(oldId, record.id);
            to.push_back(std::move(record));
        }
    };
    copyRecords(d->folders, copy->folders, [&](Folder& f) { f.parentId = remap(f.parentId); });
    copyRecords(d->connections, copy->connections, [&](Conn& c) {
        c.folderId = remap(c.folderId);
        c.credentialId = remap(c.credentialId);
    });
    copyRecords(d->credentials, copy->credentials, [&](Cred& c) { c.folderId = remap(c.folderId); });
    // The copy's secrets reach the vault only once its file is written (see persist).
    std::vector<std::string> secretHolders;
    for (const auto& c : d->connections) secretHolders.push_back(c.id);
    for (const auto& c : d->credentials) secretHolders.push_back(c.id);
    for (const auto& id : secretHolders)
        for (SecretKind kind : {SecretKind::password, SecretKind::passphrase})
            if (auto value = readSecret(*d, id, kind)) setSecret(*copy, ids[id], kind, value);
    persist(*copy);
    docs.push_back(copy);
    watch(copy);
    openPaths.push_back(path.string());
    addRecent(path.string());
    saveState();
    return newId;
}

std::optional<std::string> Store::knownHost(const std::string& key) const {
    DocPtr l = local();
    if (!l) return std::nullopt;
    auto table = l->extra.find("knownHosts");
    if (table == l->extra.end() || !table->is_object()) return std::nullopt;
    auto value = table->find(key);
    if (value == table->end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

void Store::setKnownHost(const std::string& key, const std::string& value) {
    DocPtr l = local();
    // What cannot be written is not kept either, or no later save of the workspace could succeed.
    if (!l || !isValidUtf8(key) || !isValidUtf8(value)) return;
    nlohmann::json table = l->extra.contains("knownHosts") && l->extra["knownHosts"].is_object()
                               ? l->extra["knownHosts"]
                               : nlohmann::json::object();
    table[key] = value;
    l->extra["knownHosts"] = std::move(table);
    try {
        persist(*l);
    } catch (const std::exception&) {
        // The table is a convenience: the next trust decision asks again.
    }
}

}  // namespace brivane
