// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal session on the headless engine against the test sshd: logging in through the
// askpass server, logging out, a refused connection and the idle close.
#include <gtest/gtest.h>

#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/ForkptyEngine.h"
#include "sessions/ssh/SshCommand.h"
#include "sessions/ssh/TerminalPrefs.h"
#include "sessions/ssh/TerminalSession.h"
#include "support/ChildProcess.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace brivane {
namespace {

using State = SessionStatus::State;
using namespace std::chrono_literals;

// Fixture for TerminalSession over a ForkptyEngine whose clock is the fixture's now_, so tests can
// move time forward at will. SetUp skips without a test sshd, starts an askpass server and points
// login_ at the sshd. The server answers host-key questions with "yes" and any other prompt with
// the sshd password. knownHosts_ sets SshCommand::kTestKnownHostsVariable to a file inside dir_;
// it and the other path-based members are declared after dir_, so they are built after it. Each
// test starts a session and waits on status().state through the main loop: a login and exit, a
// refused port, and an idle close.
class LiveTerminalSession : public ::testing::Test {
protected:
    void SetUp() override {
        sshd_ = test::testSshd();
        if (!sshd_) GTEST_SKIP() << test::kNoSshdReason;
        server_.setHandler([this](const std::string&, const std::string& prompt, AskpassPort::Reply reply) {
            prompts_.push_back(prompt);
            reply(prompt.find("continue connecting") != std::string::npos ? "yes" : sshd_->password);
        });
        server_.start();
        ASSERT_TRUE(server_.listening()) << server_.error();
        login_.host = sshd_->host;
        login_.port = std::stoi(sshd_->port);
        login_.username = sshd_->user;
    }

    // The session owns the engine; engine_ keeps a raw pointer for sending keys and reading text,
    // valid only while the session lives. A 20 ms idle tick lets the idle check run many times
    // within a test.
    std::shared_ptr<TerminalSession> makeSession() {
        auto engine = std::make_unique<ForkptyEngine>([this] { return now_; });
        engine_ = engine.get();
        TerminalSession::Options options;
        options.settings = &settings_;
        options.askpassProgram = BRIVANE_EXECUTABLE;
        options.idleTick = 20ms;
        auto session = std::make_shared<TerminalSession>("tab", login_, server_, std::move(engine), options);
        session->setOnLogout([this] { ++logouts_; });
        return session;
    }
    // Turns the main loop until the state is reached, for up to 30 seconds.
    bool waitFor(TerminalSession& session, State state) {
        return test::runMainLoopUntil([&] { return session.status().state == state; }, 30s);
    }

    std::optional<test::TestSshd> sshd_;
    test::TempDir dir_;
    test::EnvGuard knownHosts_{SshCommand::kTestKnownHostsVariable, (dir_ / "known_hosts").string()};
    Settings settings_{dir_ / "settings.json"};
    AskpassServer server_{dir_ / "askpass.sock"};
    std::vector<std::string> prompts_;
    Conn login_;
    TerminalEngine::TimePoint now_ = std::chrono::steady_clock::now();
    ForkptyEngine* engine_ = nullptr;
    int logouts_ = 0;
};

TEST_F(LiveTerminalSession, FirstOutputConnectsAndExitWithCloseOnExitClosesTheTab) {
    auto session = makeSession();
    session->start(login_);
    ASSERT_TRUE(waitFor(*session, State::connected)) << engine_->text();

    // The remote shell expands $((40+2)), so "brivane-42" appears only in its output, never in the
    // echo of the typed line.
    engine_->send("echo brivane-$((40+2))\n");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return engine_->text().find("brivane-42") != std::string::npos; }, 20s))
        << engine_->text();
    ASSERT_EQ(prompts_.size(), 2u) << "host key, then password";
    engine_->send("exit\n");
    // exit ends the remote shell and then ssh, which should close the session with a logout
    // reported once.
    ASSERT_TRUE(waitFor(*session, State::closed)) << engine_->text();
    EXPECT_EQ(session->status().message, "Connection closed.");
    EXPECT_EQ(logouts_, 1);
}

TEST_F(LiveTerminalSession, AClosedPortGivesSshsExitCode) {
    // Nothing listens on port 1 of the loopback.
    login_.port = 1;
    auto session = makeSession();
    session->start(login_);
    // ssh exits with 255 when it cannot connect, and the session reports that code. With no login,
    // no logout is counted.
    ASSERT_TRUE(waitFor(*session, State::closed)) << engine_->text();
    EXPECT_EQ(session->status().message, "ssh exited with code 255.");
    EXPECT_NE(engine_->text().find("Connection refused"), std::string::npos) << "ssh's own words stay in the terminal";
    EXPECT_EQ(logouts_, 0);
}

TEST_F(LiveTerminalSession, ASilentSessionClosesAfterTheIdleTime) {
    // Idle time of 2 minutes; the expected message below repeats the number.
    settings_.set(TerminalPrefs::kIdleMinutesKey, 2);
    auto session = makeSession();
    session->start(login_);
    ASSERT_TRUE(waitFor(*session, State::connected)) << engine_->text();
    // Two minutes pass after every turn of the loop, so they pass after the shell's last output
    // too, however late that comes.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        // Every turn of the loop advances the clock by 2 minutes, so the turn after the shell's
        // last output already sees a full idle period.
        now_ += 2min;
        return session->status().state == State::closed;
    }, 30s)) << engine_->text();
    EXPECT_EQ(session->status().message, "Disconnected after 2 minutes without activity.");
    // An idle close is not a logout, so the logout callback does not fire.
    EXPECT_EQ(logouts_, 0);
}

}  // namespace
}  // namespace brivane
