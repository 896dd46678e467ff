// SPDX-License-Identifier: GPL-3.0-or-later
// The headless terminal: output, exit codes, a child that cannot start, and restarts.
#include <gtest/gtest.h>

#include "sessions/ssh/ForkptyEngine.h"
#include "support/MainLoop.h"

namespace brivane {
namespace {

// Drives a ForkptyEngine through the main loop and checks what it reports. onFirstOutput should
// fire once when the child prints. onExit should carry the exit code, nullopt for a child killed
// by a signal, or kCannotStart when the program cannot run. text() should keep the terminal
// output. shell() builds a Launch that runs a script under /bin/sh -c with only a minimal PATH.
// The restart cases check that start() on a running engine replaces the child and reports only the
// new child's end, and that terminate() during such a restart reports the old child's end as a
// kill.
TerminalEngine::Launch shell(const std::string& script) {
    return {"/bin/sh", {"-c", script}, {"PATH=/usr/bin:/bin"}, "sh"};
}

// Tallies one case's callbacks, so every case in the loop starts from zero.
struct Reports {
    int firstOutputs = 0;
    int exits = 0;
    std::optional<int> code;
};

TEST(ForkptyEngine, ReportsOutputOnceAndTheChildsEnd) {
    struct Case {
        const char* name;
        TerminalEngine::Launch launch;
        std::optional<int> code;
        const char* text;
    };
    // The "cannot start" case expects empty text: find("") matches at 0, so only the exit code and
    // the absence of a first-output report are checked.
    const Case cases[] = {
        {"exit code", shell("printf 'hello\\n'; exit 3"), 3, "hello"},
        {"killed by a signal", shell("printf 'bye\\n'; kill -9 $$"), std::nullopt, "bye"},
        {"cannot start", {"/nonexistent/ssh", {}, {}, "ssh"}, TerminalEngine::kCannotStart, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForkptyEngine engine;
        Reports run;
        engine.onFirstOutput = [&] { ++run.firstOutputs; };
        engine.onExit = [&](std::optional<int> code) {
            ++run.exits;
            run.code = code;
        };
        engine.beginRun();
        engine.start(c.launch);
        // Callbacks arrive while the main loop runs; the assertion ends the case if onExit never
        // came.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return run.exits > 0; }));
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(engine.text().find(c.text), std::string::npos) << engine.text();
        // Non-empty expected text means the child printed, so exactly one first-output report; the
        // empty text of "cannot start" means none.
        EXPECT_EQ(run.firstOutputs, *c.text ? 1 : 0);
        EXPECT_FALSE(engine.running());
    }
}

TEST(ForkptyEngine, TypedKeysReachTheChildAndCountAsActivity) {
    auto now = std::chrono::steady_clock::now();
    // The clock function reads now by reference, so moving now moves the engine's time.
    ForkptyEngine engine([&] { return now; });
    std::optional<int> code;
    bool ended = false;
    engine.onExit = [&](std::optional<int> c) {
        code = c;
        ended = true;
    };
    // read blocks until a line arrives, so the child reaches exit 0 only if send() delivers the
    // keys.
    engine.start(shell("read line; echo \"got $line\"; exit 0"));
    now += std::chrono::seconds(5);
    engine.send("typed\n");
    // now was moved 5 seconds before send(), so equality shows that sending stamps activity with
    // the clock's current value.
    EXPECT_EQ(engine.lastActivity(), now);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended; }));
    EXPECT_EQ(code, 0);
    EXPECT_NE(engine.text().find("got typed"), std::string::npos) << engine.text();
}

TEST(ForkptyEngine, StartingAgainEndsTheRunningChildWithoutReportingIt) {
    ForkptyEngine engine;
    std::vector<std::optional<int>> exits;
    engine.onExit = [&](std::optional<int> c) { exits.push_back(c); };
    engine.start(shell("sleep 30"));
    const pid_t first = engine.pid();
    engine.start(shell("exit 7"));
    // The second start() ends the sleeping child; only the new child's exit 7 may be reported.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<std::optional<int>>{7});
    EXPECT_NE(engine.pid(), first);
    // kill with signal 0 only probes the pid; a non-zero result means it can no longer be
    // signalled.
    EXPECT_NE(::kill(first, 0), 0) << "the first child is gone";
}

TEST(ForkptyEngine, StopDuringARestartReportsTheOldChildsEnd) {
    ForkptyEngine engine;
    std::vector<std::optional<int>> exits;
    engine.onExit = [&](std::optional<int> c) { exits.push_back(c); };
    engine.start(shell("sleep 30"));
    engine.start(shell("exit 7"));
    // terminate() comes right after the second start(), before the new child could run.
    engine.terminate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !exits.empty(); }));
    // Keeps the loop turning briefly so that a second, unwanted report would be caught.
    test::runMainLoopFor(std::chrono::milliseconds(50));
    // A single nullopt: the old child died from a signal, and no code from the new "exit 7" child
    // appears.
    EXPECT_EQ(exits, std::vector<std::optional<int>>{std::nullopt}) << "killed, and the new child never ran";
    EXPECT_FALSE(engine.running());
}

}  // namespace
}  // namespace brivane
