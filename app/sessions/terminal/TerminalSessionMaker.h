// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal maker of the application's session factory: each SSH tab gets a TerminalSession
// running ssh in a BrivaneTerminalView, asking through the application's askpass server.
#include <memory>

#include "core/model/AppTab.h"
#include "core/model/TerminalSessionPort.h"
#include "sessions/ssh/TerminalSession.h"

namespace brivane {

class AskpassServer;

class TerminalSessionMaker {
public:
    // The server must outlive every session made.
    explicit TerminalSessionMaker(std::shared_ptr<AskpassServer> server, TerminalSession::Options options = {});

    std::shared_ptr<TerminalSessionPort> make(const TabId& tabId, const Conn& conn) const;

private:
    std::shared_ptr<AskpassServer> server_;
    TerminalSession::Options options_;
};

}  // namespace brivane
