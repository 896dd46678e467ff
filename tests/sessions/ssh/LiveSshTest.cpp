// SPDX-License-Identifier: GPL-3.0-or-later
// ssh against the test sshd, with the command line, environment and askpass server of a tab.
#include <gtest/gtest.h>
#include <unistd.h>

#include "sessions/ssh/Askpass.h"
#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/SshCommand.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

// Runs real ssh against the test sshd with the command line and environment a tab would use, and
// answers its askpass questions through an AskpassServer. While the password question waits, the
// handler scans /proc for processes that carry this run's session token. It records whether ssh
// and the askpass helper were seen and whether either shows the password in its command line or
// environment. The run must then print "hi" after exactly two prompts, each tagged with the token.
// Without a test sshd or root the test is skipped.
extern char** environ;

namespace brivane {
namespace {
namespace fs = std::filesystem;

// What the processes of one ssh run (those carrying its session token) show of the password,
// looked at while ssh waits for its askpass program.
struct ProcessScan {
    // Set once a process of the run has argv[0] equal to "ssh" or to BRIVANE_EXECUTABLE.
    bool sawSsh = false;
    bool sawHelper = false;
    // argv[0] of each matching process whose command line or environment contains the password.
    std::vector<std::string> leaks;

    void scan(const std::string& token, const std::string& password) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename();
            // Non-numeric /proc entries are not processes; this process is skipped because its own
            // environment holds the password.
            if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(::getpid())) continue;
            const std::string environment = test::readProcessFile(entry.path() / "environ");
            // The trailing NUL ends the environment entry, so the value must be the whole token:
            // with token "tok", "BRIVANE_SESSION=tok2" does not match.
            if (environment.find(std::string("BRIVANE_SESSION=") + token + '\0') == std::string::npos) continue;
            const std::string commandLine = test::readProcessFile(entry.path() / "cmdline");
            // cmdline is NUL-separated, so the text before the first NUL is argv[0].
            const std::string program = commandLine.substr(0, commandLine.find('\0'));
            sawSsh |= program == "ssh";
            sawHelper |= program == BRIVANE_EXECUTABLE;
            if (commandLine.find(password) != std::string::npos || environment.find(password) != std::string::npos)
                leaks.push_back(program);
        }
    }
};

TEST(LiveSsh, ThePasswordReachesSshOnlyThroughTheAskpassSocket) {
    auto sshd = test::testSshd();
    if (!sshd) GTEST_SKIP() << test::kNoSshdReason;
    // Other processes' /proc/<pid>/environ can only be read as root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to read other processes' environment";
    test::TempDir dir;
    Settings settings(dir / "settings.json");
    const std::string token = "4f6b1c2e-live-ssh-test";

    Conn login;
    login.host = sshd->host;
    login.port = std::stoi(sshd->port);
    login.username = sshd->user;
    login.authMethod = AuthMethod::password;
    ProcessRunner::Command command(SshCommand::kExecutable,
                                   SshCommand::arguments(login, SshCommand::connectTimeout(settings), (dir / "known_hosts").string()));
    // The remote command goes after the host; merged output puts ssh's error messages into
    // result.output as well.
    command.arguments.insert(command.arguments.end(), {"echo", "hi"});
    command.mergeOutput = true;

    AskpassServer server(dir / "askpass.sock");
    std::vector<std::string> tokens;
    std::vector<std::string> prompts;
    ProcessScan processes;
    server.setHandler([&](const std::string& session, const std::string& prompt, AskpassPort::Reply reply) {
        tokens.push_back(session);
        prompts.push_back(prompt);
        // The host-key question is answered without a scan; the scan runs before the password
        // reply, while both processes still wait.
        if (prompt.find("continue connecting") != std::string::npos) return reply("yes");
        processes.scan(token, sshd->password);
        reply(sshd->password);
    });
    server.start();
    ASSERT_TRUE(server.listening()) << server.error();

    // This test's own environment carries the password for its own use; the child's does not.
    std::vector<std::string> inherited;
    // Every variable except TEST_SSHD_PASSWORD is passed on; inheriting it would put the password
    // in ssh's environment and show up as a leak.
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("TEST_SSHD_PASSWORD=")) inherited.emplace_back(*entry);
    command.environment = SshCommand::environment(server.path(), token, inherited, BRIVANE_EXECUTABLE);

    ProcessRunner::Result result = test::runPumpingMainLoop(command);
    EXPECT_EQ(result.status(), 0) << result.output;
    EXPECT_TRUE(result.output.ends_with("hi\n")) << result.output;
    // The known_hosts path lies in a fresh directory, so ssh first asks about the host key and
    // then for the password.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts[0].find("continue connecting"), std::string::npos) << prompts[0];
    EXPECT_NE(prompts[1].find("password"), std::string::npos) << prompts[1];
    EXPECT_EQ(tokens, (std::vector<std::string>{token, token}));
    EXPECT_TRUE(processes.sawSsh) << "ssh was not found while it waited for its answer";
    EXPECT_TRUE(processes.sawHelper) << "the askpass program was not found while it waited";
    // gtest evaluates the message only on failure, when leaks is not empty, so front() has an
    // element.
    EXPECT_TRUE(processes.leaks.empty()) << "the password shows in the command line or environment of "
                                         << processes.leaks.front();
}

}  // namespace
}  // namespace brivane
