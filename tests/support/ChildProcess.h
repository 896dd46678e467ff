// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a child to its end on a worker while this thread iterates the main context, so an askpass
// handler (which runs there) can answer it. A child still running at the limit is killed and
// the test fails instead of hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "sessions/process/ProcessRunner.h"
#include "support/MainLoop.h"

namespace brivane::test {

inline ProcessRunner::Result runPumpingMainLoop(ProcessRunner::Command command,
                                                std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    ProcessRunner runner(std::move(command));
    runner.start();
    std::atomic<bool> done = false;
    ProcessRunner::Result result;
    std::thread waiter([&] {
        result = runner.wait();
        done = true;
    });
    if (!runMainLoopUntil([&] { return done.load(); }, limit)) {
        ADD_FAILURE() << "the child was still running after " << limit.count() << " ms";
        runner.kill();
    }
    waiter.join();
    return result;
}

// The live sshd that scripts/test-sshd.sh starts; absent when the tests run without it.
struct TestSshd {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    // A second account with the same password, whose files a test may reset while it holds
    // flock on the account's home folder; empty when the script made none.
    std::string user2;
    // The server's log (TEST_SSHD_LOG); empty when the script gave none.
    std::string log;
};

inline std::optional<TestSshd> testSshd() {
    const char* host = std::getenv("TEST_SSHD_HOST");
    const char* port = std::getenv("TEST_SSHD_PORT");
    const char* user = std::getenv("TEST_SSHD_USER");
    const char* password = std::getenv("TEST_SSHD_PASSWORD");
    if (!host || !port || !user || !password) return std::nullopt;
    const char* user2 = std::getenv("TEST_SSHD_USER2");
    const char* log = std::getenv("TEST_SSHD_LOG");
    return TestSshd{host, port, user, password, user2 ? user2 : "", log ? log : ""};
}

inline constexpr const char* kNoSshdReason =
    "TEST_SSHD_HOST, TEST_SSHD_PORT, TEST_SSHD_USER and TEST_SSHD_PASSWORD are not set: run "
    "scripts/test.sh as root, which starts a test sshd on 127.0.0.1";

}  // namespace brivane::test
