// SPDX-License-Identifier: GPL-3.0-or-later
// The relaunch: the new executable starts only once the old process has gone, detached from us.
#include "sessions/update/Relauncher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/UpdatePackage.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

TEST(Relauncher, StartsTheExecutableOnceTheProcessHasGoneInASessionOfItsOwn) {
    test::TempDir dir;
    const fs::path marker = dir / "started";
    // The new copy: says who it is, its session and where its input comes from.
    test::writeExecutable(dir / "brivane", "#!/bin/sh\nset -- $(cat /proc/$$/stat)\n"
                                           "echo \"$1 $6 $(readlink /proc/$$/fd/0)\" > " + test::quoted(marker) + ".tmp\n"
                                           "mv " + test::quoted(marker) + ".tmp " + test::quoted(marker) + "\n");
    // The old process: waits until told to go.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t old = fork();
    ASSERT_GE(old, 0);
    if (old == 0) {
        close(go[1]);
        char c;
        while (read(go[0], &c, 1) < 0) {
        }
        _exit(0);
    }
    close(go[0]);

    ASSERT_TRUE(Relauncher::start(dir / "brivane", old));
    // The script polls while the process lives: the old one answers kill -0 until reaped.
    EXPECT_FALSE(fs::exists(marker));
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(old, &status, 0), old);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return fs::exists(marker); }, std::chrono::seconds(30)));

    std::istringstream fields(test::readFile(marker));
    pid_t pid = 0, session = 0;
    std::string input;
    fields >> pid >> session >> input;
    EXPECT_EQ(pid, session) << "not in a session of its own";
    EXPECT_NE(session, getsid(0));
    EXPECT_EQ(input, "/dev/null");
}

TEST(Relauncher, TheScriptWaitsForThePidAndExecsItsFirstArgument) {
    EXPECT_EQ(Relauncher::script(4242), "while kill -0 4242 2>/dev/null; do sleep 0.2; done; exec \"$0\"");
}

}  // namespace
}  // namespace brivane
