// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One file-transfer tab's model as the application model sees it. Made by the session factory
// with the effective login and a fresh askpass token; nothing connects until `connect`.
#include <functional>
#include <string>

#include "core/model/AppTab.h"

namespace brivane {

class FileTransferPort {
public:
    virtual ~FileTransferPort() = default;

    virtual const TabId& tabId() const = 0;
    virtual const std::string& connId() const = 0;
    // The askpass token of its ssh and sftp runs.
    virtual const std::string& token() const = 0;

    // Called at the start of every connection attempt (the tab's Reconnect too), before ssh runs.
    virtual void setOnConnect(std::function<void()> onConnect) = 0;
    // Starts a new transfer client for the login, replacing any earlier one.
    virtual void connect() = 0;
    // Drops the client and tells its ssh control master to exit.
    virtual void close() = 0;
    // Ends a connection attempt at once, before ssh can send anything more: the user cancelled its
    // login. The tab then shows that it failed; nothing once the attempt has ended.
    virtual void stop() = 0;
};

}  // namespace brivane
