// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a child to its end on a worker while this thread iterates the main context, so an askpass
// handler (which runs there) can answer it. A child still running at the limit is killed and
// the test fails instead of hanging.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sessions/process/ProcessRunner.h"
#include "support/MainLoop.h"
#include "support/ProcessFiles.h"
#include "support/TempDir.h"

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

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The password logins the server refused for `user`, a name of the test's own that the server
// does not know, so that only the test's attempts count; absent until the server has logged the
// end of that user's connection, after which the count is final.
inline std::optional<std::size_t> failedLoginsOf(const TestSshd& sshd, const std::string& user) {
    const std::string log = readFile(sshd.log);
    if (occurrences(log, "invalid user " + user + " 127.0.0.1 port") == 0) return std::nullopt;
    return occurrences(log, "Failed password for invalid user " + user + " ");
}

// Processes whose environment holds the text: every ssh and sftp of a run, and the askpass
// program ssh starts, carry the askpass socket and the run's token.
inline std::vector<std::string> processesWith(const std::string& text) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = readProcessFile(entry.path() / "environ");
        if (environment.find(text) != std::string::npos) found.push_back(pid);
    }
    return found;
}

// The ssh children of this process, running or ended and not yet reaped: "<pid> <state>" each.
inline std::set<std::string> sshChildren() {
    std::set<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "<pid> (<name>) <state> <parent pid> …"; the name may hold blanks and parentheses.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "ssh")
            found.insert(line.substr(0, open - 1) + " " + state);
    }
    return found;
}

inline constexpr const char* kNoSshdReason =
    "TEST_SSHD_HOST, TEST_SSHD_PORT, TEST_SSHD_USER and TEST_SSHD_PASSWORD are not set: run "
    "scripts/test.sh as root, which starts a test sshd on 127.0.0.1";

}  // namespace brivane::test
