// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One open workspace: its records, the JSON each record was read from (so unknown members
// survive), kept top-level members, secret section, workspace key, parsed foreign file and watch.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/crypto/SecretBytes.h"
#include "core/records/Conn.h"
#include "core/records/Cred.h"
#include "core/records/Doc.h"
#include "core/records/Folder.h"
#include "core/store/SecretBox.h"

namespace brivane {

class RtszFile;
class WorkspaceWatcher;

// An element of a record list that could not be read as a record (no text id, an unknown
// protocol, not an object). It is written back where it stood so that a save never drops it.
struct KeptElement {
    std::size_t index;
    nlohmann::json value;
};

struct KeptList {
    std::vector<KeptElement> elements;
    std::optional<nlohmann::json> whole;  // the member was there but not a list
};

struct DocState {
    Doc info;
    std::vector<Folder> folders;
    std::vector<Conn> connections;
    std::vector<Cred> credentials;
    std::map<std::string, nlohmann::json> raw;
    nlohmann::json extra = nlohmann::json::object();
    SecretBox secrets;
    std::optional<SecretBytes> key;
    std::shared_ptr<RtszFile> rtsz;
    bool backedUp = false;
    std::optional<std::chrono::system_clock::time_point> lastMtime;
    std::shared_ptr<WorkspaceWatcher> watcher;

    std::map<std::string, KeptList> kept;  // by list name: "folders", "connections", "credentials"
    // Vault entries that the file no longer needs once it has been written (a workspace that
    // moved its secrets into the document): removed after the next successful save, and only
    // while the document still holds the secret.
    struct VaultCopy {
        std::string account;  // in the vault
        std::string item;     // in the document's secret section
    };
    std::vector<VaultCopy> vaultCleanup;
    // Vault changes for this workspace's records, made once its file is written: a save that
    // fails never leaves the vault with a secret of a record the file does not hold, or without
    // one it does.
    struct VaultWrite {
        std::string account;
        std::optional<SecretBytes> value;  // absent: the entry is removed
    };
    std::vector<VaultWrite> vaultPending;
    // Set when the file could not be read and was not set aside: saving over it is refused.
    bool unreadable = false;

    // Locked: its secrets are kept under a workspace password that has not been given.
    bool isLocked() const { return secrets.isPasswordMode() && !key; }
};

using DocPtr = std::shared_ptr<DocState>;

}  // namespace brivane
