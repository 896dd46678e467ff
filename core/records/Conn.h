// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A saved connection. `hasPassword` and `hasPassphrase` are derived from the saved secrets and
// never stored in a file.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/Enums.h"
#include "core/records/Uuid.h"

namespace brivane {

struct Conn {
    std::string id = newRecordId();
    std::string docId;
    std::string name;
    std::optional<std::string> folderId;
    Proto proto = Proto::ssh;
    std::string host;
    std::int64_t port = 22;  // as stored; the launch check refuses what is not a TCP port
    std::string username;
    AuthMethod authMethod = AuthMethod::password;
    std::optional<std::string> keyPath;
    std::string domain;
    RdpClient rdpClient = RdpClient::embedded;
    bool rdpFullscreen = false;
    VncClient vncClient = VncClient::embedded;
    bool vncViewOnly = false;
    std::string sftpPath;
    std::string notes;
    bool favorite = false;
    std::optional<std::string> credentialId;
    std::string usernameOverride;
    bool hasPassword = false;
    bool hasPassphrase = false;

    // The first fault that stops this connection from starting, as a finished sentence.
    std::optional<std::string> launchProblem() const;
};

}  // namespace brivane
