// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/ssh/TerminalEngine.h"

#include <csignal>
#include <utility>

namespace brivane {

TerminalEngine::TerminalEngine(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      lastActivity_(clock_()) {}

TerminalEngine::~TerminalEngine() = default;

void TerminalEngine::beginRun() {
    gotData_ = false;
    lastActivity_ = clock_();
}

void TerminalEngine::start(const Launch& launch) {
    if (running_) {
        // The old child goes first; the new one starts once its end has been collected.
        pending_ = launch;
        discardExit_ = true;
        signalChild(SIGKILL);
        return;
    }
    running_ = true;
    spawn(launch);
}

void TerminalEngine::terminate() {
    if (!running_) return;
    if (discardExit_) {
        // A restart is waiting for the old child: drop it, and report that child's end instead.
        pending_.reset();
        discardExit_ = false;
        return;
    }
    signalChild(SIGTERM);
}

void TerminalEngine::outputArrived() {
    lastActivity_ = clock_();
    if (gotData_) return;
    gotData_ = true;
    if (onFirstOutput) onFirstOutput();
}

void TerminalEngine::inputSent() { lastActivity_ = clock_(); }

void TerminalEngine::childExited(std::optional<int> exitCode) {
    running_ = false;
    if (discardExit_) {
        discardExit_ = false;
        if (auto launch = std::exchange(pending_, std::nullopt)) {
            running_ = true;
            spawn(*launch);
        }
        return;
    }
    if (onExit) onExit(exitCode);
}

}  // namespace brivane
