// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one store of workspaces and the application's state files. Its static file operations
// (support folder, atomic writes, JSON reading, modification times) are those of core/util and
// core/formats, named here as the store's callers know them.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/DocState.h"
#include "core/store/WorkspaceReadAhead.h"

namespace brivane {

class Store {
public:
    using Clock = std::chrono::system_clock;

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Every open workspace; the built-in one ("local") first once `load` has run.
    std::vector<DocPtr> docs;
    // Called after a watched file was changed by someone else and read again.
    std::function<void()> onExternalChange;
    // Called after the recent list changed.
    std::function<void()> onRecentChange;
    // Workspace files to reopen at the next start ("open"), and recently opened ones ("recent").
    std::vector<std::string> openPaths;
    std::vector<std::string> recent;
    static constexpr std::size_t kMaxRecent = 10;
    // The built-in workspace's file, when it was read ahead at start: `loadLocal` takes it.
    std::shared_ptr<WorkspaceReadAhead> readAhead;

    // Start-up: the built-in workspace and the remembered files. Returns messages, never throws.
    std::vector<std::string> load();
    void loadLocal();
    // The built-in workspace as `file` holds it, in a new state; an empty one for no file. Has
    // no other effect, so it may run on any thread. Throws StoreError.
    static DocPtr readLocalFile(const std::filesystem::path& file);
    void loadState();
    void saveState();
    void addRecent(const std::string& path);

    // Writes one workspace to its file.
    void persist(DocState& state);
    // Reads one workspace file again into its state.
    void reload(DocState& state);
    void watch(const DocPtr& state);

    // Writes a new workspace file and opens it; returns its id. The extension decides the format
    // ("rtsz", "brvz", "brivane"); any other gets ".brvz" appended.
    std::string createDocument(const std::filesystem::path& path, const std::optional<std::string>& password,
                               bool remember);
    // Opens a workspace file, or returns it when that path is open already.
    DocPtr openFile(const std::filesystem::path& path, bool remember = true);
    // The id and whether the workspace waits for its password.
    std::pair<std::string, bool> openDocument(const std::filesystem::path& path);
    void closeDocument(const std::string& id);
    DocState& doc(const std::string& id);
    DocPtr findDoc(const std::string& id) const;
    DocPtr local() const;

    // Record operations. Each writes the changed workspace files before it returns; when one
    // throws, each workspace in memory is as its file is, and the vault changes only for records
    // a written file holds. Secrets: absent leaves the saved one, empty forgets it, other text replaces it. Records and ids are
    // taken by value: callers often pass one that lives in the very list being changed.
    void saveConnection(Conn conn, const std::optional<std::string>& password,
                        const std::optional<std::string>& passphrase);
    void saveCredential(Cred cred, const std::optional<std::string>& password,
                        const std::optional<std::string>& passphrase);
    void saveFolder(Folder folder);
    void deleteConnection(std::string id);
    void deleteFolder(std::string id);
    void deleteCredential(std::string id);
    std::string duplicateConnection(std::string id);
    std::string copyCredential(std::string credentialId, const std::string& targetDocId);
    int importCredentials(const std::filesystem::path& path);
    std::vector<Cred> applicationCredentials() const;

    // Saves a workspace under another path or format; returns the id of the workspace there.
    std::string saveDocumentAs(const std::string& docId, const std::filesystem::path& path);
    // The built-in workspace's table of trusted certificates ("knownHosts").
    std::optional<std::string> knownHost(const std::string& key) const;
    void setKnownHost(const std::string& key, const std::string& value);

    // Saved secrets. A connection linked to a credential of its own or the built-in workspace
    // answers with the credential's secret first.
    std::optional<std::string> secretForConnection(const std::string& connectionId, SecretKind kind) const;
    std::optional<std::string> secretForCredential(const std::string& credentialId, SecretKind kind) const;
    bool hasSecret(const DocState& state, const std::string& itemId, SecretKind kind) const;
    // Tries a workspace password; a right one loads the workspace key (and is remembered in the
    // vault when asked). Throws "That workspace isn't open.".
    bool unlock(const std::string& docId, const std::string& password, bool remember);
    void unlockRemembered();
    // Absent or empty removes the workspace password; the saved secrets move with it.
    void setDocumentPassword(const std::string& docId, const std::optional<std::string>& password, bool remember);
    // Gives up every saved secret and the password of a workspace whose password is lost.
    void forgetDocumentPassword(const std::string& docId);

    static const nlohmann::json& kdfParams();

    // One connection from its stored JSON object, as read from a workspace file.
    static std::optional<Conn> conn(const nlohmann::json& object, const std::string& docId);

    // core/util/SupportDir.h.
    static std::filesystem::path supportDir();
    static void setSupportDir(const std::filesystem::path& folder);
    // core/util/AtomicWrite.h.
    static void writeAtomic(const std::string& data, const std::filesystem::path& destination, mode_t mode);
    // core/formats/JsonFile.h.
    static nlohmann::json readJSON(const std::filesystem::path& path);
    // core/util/FileMtime.h.
    static std::optional<Clock::time_point> mtime(const std::filesystem::path& path);

private:
    // Foreign workspaces.
    static bool looksForeign(const std::filesystem::path& path, const std::string& bytes);
    DocPtr readForeignWorkspace(const std::string& bytes, const std::filesystem::path& path) const;
    void writeRtsz(DocState& state);
    void writeRtszSideFile(const DocState& state);
    DocPtr newForeignWorkspace(const std::string& name, const std::filesystem::path& path) const;
    void onLocalLoaded();
    // Workspace passwords and the secrets behind the records.
    void protect(DocState& state, const std::optional<std::string>& password, bool remember);
    bool unlockWith(DocState& state, const std::string& password) const;
    std::optional<std::string> readSecret(const DocState& state, const std::string& itemId, SecretKind kind) const;
    void setSecret(DocState& state, const std::string& itemId, SecretKind kind, const std::optional<std::string>& value);
    void dropSecrets(DocState& state, const std::string& itemId);
    DocPtr docOf(const std::string& itemId) const;
    // Whether a secret is saved, readable now or not.
    bool isStored(const DocState& state, const std::string& itemId, SecretKind kind) const;
    void detach(DocState& state, const Cred& cred);
    // One operation's changes to open workspaces, given back unless their files were written
    // (core/store/StoreChange.h).
    class Change;
    // `persist` in two steps: the workspace file itself, then what follows it (the vault, the
    // side file of a foreign workspace). Once the first returns, the file holds the workspace.
    void writeFile(DocState& state);
    void afterWrite(DocState& state);
    void moveConnection(const Conn& conn, DocState& from, DocState& to, const std::optional<std::string>& password,
                        const std::optional<std::string>& passphrase);
    void removeMovedConnection(Change& change, const std::string& id, DocState& from);
    // The library changed: foreign workspaces resolve their logins against it again.
    void refreshApplicationCredentials();
    void unlockRememberedPassword(DocState& state);

    // The path with ".brvz" appended unless its extension names a workspace format.
    static std::filesystem::path workspacePath(const std::filesystem::path& path);
    void refuseOpenPath(const std::string& path) const;

    DocPtr readWorkspaceFile(const std::filesystem::path& path) const;
    void onWatchSettled(const std::weak_ptr<DocState>& weakState);

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brivane
