// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/terminal/TerminalSessionMaker.h"

#include "app/sessions/terminal/BrivaneTerminalView.h"

namespace brivane {

TerminalSessionMaker::TerminalSessionMaker(std::shared_ptr<AskpassServer> server, TerminalSession::Options options)
    : server_(std::move(server)), options_(std::move(options)) {}

std::shared_ptr<TerminalSessionPort> TerminalSessionMaker::make(const TabId& tabId, const Conn& conn) const {
    return std::make_shared<TerminalSession>(tabId, conn, *server_, std::make_unique<BrivaneTerminalView>(), options_);
}

}  // namespace brivane
