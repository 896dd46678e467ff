// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one store of workspaces and the application's state files. Its static file operations
// (support folder, atomic writes, JSON reading, modification times) serve every store file.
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

    // Start-up: the built-in workspace and the remembered files. Returns messages, never throws.
    std::vector<std::string> load();
    void loadLocal();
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

    // One connection from its stored JSON object, as read from a workspace file.
    static std::optional<Conn> conn(const nlohmann::json& object, const std::string& docId);

    // `$BRIVANE_HOME` when set (even empty), else `$XDG_DATA_HOME/Brivane`. Fixed at first use;
    // `setSupportDir` before that decides it for the whole process. Nothing is created here.
    static std::filesystem::path supportDir();
    static void setSupportDir(const std::filesystem::path& folder);

    // Writes `data` to a temporary file beside the destination with `mode` from its creation,
    // flushes it, then renames it over the destination. A symbolic link at the destination stays:
    // the file it points to is replaced. On failure the destination is untouched.
    static void writeAtomic(const std::string& data, const std::filesystem::path& destination, mode_t mode);

    // The top-level JSON object of a file; throws StoreError on read or parse failure, and with
    // "<name> is not valid JSON." when the top level is an array.
    static nlohmann::json readJSON(const std::filesystem::path& path);

    // The file's modification time (nanosecond resolution), absent when it cannot be read.
    static std::optional<Clock::time_point> mtime(const std::filesystem::path& path);

private:
    // Foreign workspaces.
    static bool looksForeign(const std::filesystem::path& path, const std::string& bytes);
    DocPtr readForeignWorkspace(const std::string& bytes, const std::filesystem::path& path) const;
    void persistRtsz(DocState& state);
    DocPtr newForeignWorkspace(const std::string& name, const std::filesystem::path& path) const;
    void onLocalLoaded();
    // Workspace passwords.
    void protect(DocState& state, const std::optional<std::string>& password, bool remember);
    void unlockRememberedPassword(DocState& state);

    // The path with ".brvz" appended unless its extension names a workspace format.
    static std::filesystem::path workspacePath(const std::filesystem::path& path);
    void refuseOpenPath(const std::string& path) const;

    DocPtr readWorkspaceFile(const std::filesystem::path& path) const;
    void onWatchSettled(const std::weak_ptr<DocState>& weakState);

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brivane
