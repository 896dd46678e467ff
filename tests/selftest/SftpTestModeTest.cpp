// SPDX-License-Identifier: GPL-3.0-or-later
// "--sftp-test" through the built executable, against the test sshd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class SftpTestMode : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"home", "config", "run", "tmp", "local"}) fs::create_directory(dir / name);
        ::chmod((dir / "run").c_str(), 0700);
    }

    ProcessRunner::Result runMode(const Args& arguments, bool withRuntimeDir = true) {
        ProcessRunner::Command command(BRIVANE_EXECUTABLE, {"--sftp-test"});
        command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
        // The password is on this command line by the mode's design; nothing passes it on.
        Args environment = {"PATH=/usr/bin:/bin", "HOME=" + (dir / "home").string(),
                            "XDG_CONFIG_HOME=" + (dir / "config").string(), "TMPDIR=" + (dir / "tmp").string()};
        if (withRuntimeDir) environment.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
        command.environment = environment;
        return test::runPumpingMainLoop(command, std::chrono::seconds(120));
    }

    Args live(const test::TestSshd& sshd, const std::string& password) {
        return {sshd.host, sshd.port, sshd.user, password, (dir / "known_hosts").string(), (dir / "local").string()};
    }

    test::TempDir dir;
};

TEST_F(SftpTestMode, PassesItsFourChecksOnAFreshKnownHostsFile) {
    auto sshd = test::testSshd();
    if (!sshd) GTEST_SKIP() << test::kNoSshdReason;
    ProcessRunner::Result result = runMode(live(*sshd, sshd->password));
    EXPECT_EQ(result.status(), 0) << result.output << result.errorOutput;
    const std::string& out = result.output;
    EXPECT_TRUE(out.starts_with("PASS connect + home \u2014 /")) << out;
    const char* lines[] = {"\nPASS upload + list (spaces, brackets) \u2014 [\"up file.txt 5B -rw-",
                           "\nPASS rename + recursive download\n", "\nPASS recursive delete\n"};
    for (const char* line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
    EXPECT_TRUE(out.ends_with("\nALL PASS\n")) << out;
    EXPECT_EQ(test::readFile(dir / "local" / "down" / "new dir [1]" / "renamed.txt"), "hello");
    EXPECT_TRUE(fs::is_empty(dir / "run")) << "a socket was left behind";
}

TEST_F(SftpTestMode, AWrongPasswordFailsOnceWithTheClientsSentence) {
    auto sshd = test::testSshd();
    if (!sshd) GTEST_SKIP() << test::kNoSshdReason;
    ProcessRunner::Result result = runMode(live(*sshd, sshd->password + "-wrong"));
    EXPECT_EQ(result.status(), 1);
    EXPECT_EQ(result.output,
              "FAIL sftp \u2014 Authentication failed: the server refused the username, password or key.\n"
              "1 FAILED\n");
    EXPECT_TRUE(fs::is_empty(dir / "run"));
}

TEST_F(SftpTestMode, AUsageErrorStartsNoServer) {
    const Args cases[] = {
        {"127.0.0.1", "22", "u", "p", "kh"},
        {"127.0.0.1", "2x", "u", "p", "kh", "dir"},
        {"127.0.0.1", "-", "u", "p", "kh", "dir"},
        {},
    };
    for (const Args& arguments : cases) {
        SCOPED_TRACE(arguments.size() > 1 ? arguments[1] : "none");
        // Without XDG_RUNTIME_DIR a server would make its folder in TMPDIR.
        ProcessRunner::Result result = runMode(arguments, false);
        EXPECT_EQ(result.status(), 2);
        EXPECT_EQ(result.output,
                  "usage: Brivane --sftp-test <host> <port> <user> <password> <known_hosts> <local dir>\n");
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
}

}  // namespace
}  // namespace brivane
