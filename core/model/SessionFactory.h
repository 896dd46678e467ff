// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes the session object of a new tab. The model owns what it gets and ends it through the
// port; the implementations wire in the askpass server, views and engines themselves.
#include <memory>

#include "core/model/AppTab.h"
#include "core/model/FileTransferPort.h"
#include "core/model/RemoteSessionPort.h"
#include "core/model/TerminalSessionPort.h"
#include "core/records/Conn.h"

namespace brivane {

class AppModel;

class SessionFactory {
public:
    virtual ~SessionFactory() = default;

    // A terminal session for the connection record, with a fresh token; not started.
    virtual std::shared_ptr<TerminalSessionPort> makeTerminal(const TabId& tabId, const Conn& conn) = 0;
    // A remote-desktop session for the record as saved; it asks `model` for login and secrets.
    virtual std::shared_ptr<RemoteSessionPort> makeRemote(const TabId& tabId, const Conn& conn, AppModel& model) = 0;
    // A file-transfer model that works with `login` throughout, with a fresh token.
    virtual std::shared_ptr<FileTransferPort> makeTransfer(const TabId& tabId, const Conn& conn, const Conn& login) = 0;
};

}  // namespace brivane
