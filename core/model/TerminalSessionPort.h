// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One SSH terminal tab's session as the model sees it. Made by the session factory with a fresh
// askpass token; no process runs until `start`. Main thread only.
#include <functional>
#include <string>

#include "core/model/SessionStatus.h"
#include "core/records/Conn.h"

namespace brivane {

class TerminalSessionPort {
public:
    virtual ~TerminalSessionPort() = default;

    // The askpass token that ssh's prompts carry; the same for every start of the session.
    virtual const std::string& token() const = 0;
    // The id of the connection record the session was made for.
    virtual const std::string& connId() const = 0;
    // The login last passed to `start` (the record itself before the first start).
    virtual const Conn& conn() const = 0;
    virtual SessionStatus status() const = 0;

    // Called when the user logged out and the tab is to close; never after `stop`.
    virtual void setOnLogout(std::function<void()> onLogout) = 0;
    // Called each time a run has ended, whatever ended it, once the status is closed.
    virtual void setOnEnded(std::function<void()> onEnded) = 0;
    // Runs ssh for the login; may be called again to restart the session.
    virtual void start(const Conn& login) = 0;
    // Ends a running ssh; the session then shows its closed state.
    virtual void stop() = 0;
};

}  // namespace brivane
