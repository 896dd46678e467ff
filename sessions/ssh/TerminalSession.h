// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One SSH tab's connection: runs /usr/bin/ssh for a login in its terminal engine, publishes
// connecting → connected (first output) → closed (with a message), closes an idle session and
// tells the model when the user logged out. Main thread only; the engine's reports are taken up
// on a later turn of the main loop, through a liveness check, so the engine never keeps the
// session alive.
//
//   auto session = std::make_shared<TerminalSession>(tabId, conn, server, std::make_unique<ForkptyEngine>());
//   session->start(login);
#include <glibmm/main.h>
#include <sigc++/signal.h>

#include <chrono>
#include <memory>

#include "core/model/AppTab.h"
#include "core/model/TerminalSessionPort.h"
#include "core/settings/Settings.h"
#include "core/util/ScopedConnection.h"
#include "sessions/ssh/TerminalEngine.h"

namespace brivane {

class AskpassServer;

class TerminalSession : public TerminalSessionPort {
public:
    static constexpr std::chrono::milliseconds kIdleTick{15000};

    struct Options {
        Settings* settings = nullptr;  // the shared settings when absent
        // The askpass program ssh runs; empty: this executable.
        std::string askpassProgram;
        std::chrono::milliseconds idleTick = kIdleTick;
    };

    TerminalSession(TabId tabId, const Conn& conn, const AskpassServer& server, std::unique_ptr<TerminalEngine> engine,
                    Options options);
    TerminalSession(TabId tabId, const Conn& conn, const AskpassServer& server, std::unique_ptr<TerminalEngine> engine);
    ~TerminalSession() override;

    const std::string& token() const override { return token_; }
    const std::string& connId() const override { return connId_; }
    const Conn& conn() const override { return conn_; }
    SessionStatus status() const override { return status_; }
    void setOnLogout(std::function<void()> onLogout) override { onLogout_ = std::move(onLogout); }
    void setOnEnded(std::function<void()> onEnded) override { onEnded_ = std::move(onEnded); }
    void start(const Conn& login) override;
    void stop() override;

    const TabId& tabId() const { return tabId_; }
    TerminalEngine& engine() { return *engine_; }
    // Fired after every change of `status()`.
    sigc::signal<void()>& signalStatusChanged() { return statusChanged_; }

private:
    void setStatus(SessionStatus status);
    void startIdleTimer();
    void idleTick();
    void exited(std::optional<int> exitCode);
    void closeWith(std::string message);
    std::int64_t idleMinutes() const;

    const TabId tabId_;
    const std::string connId_;
    const std::string token_;
    const AskpassServer& server_;
    std::unique_ptr<TerminalEngine> engine_;
    Settings& settings_;
    const std::string askpassProgram_;
    const std::chrono::milliseconds idleTickPeriod_;
    Conn conn_;
    SessionStatus status_;
    std::function<void()> onLogout_;
    std::function<void()> onEnded_;
    bool idleClosed_ = false;
    bool stopping_ = false;
    // Counts starts, so a report of an earlier run that is still queued is dropped.
    unsigned run_ = 0;
    sigc::signal<void()> statusChanged_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ScopedConnection idleTimer_;
};

}  // namespace brivane
