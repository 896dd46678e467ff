// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test run as a user starts it, given hostile files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace brivane {
namespace {

struct RunResult {
    std::string output;
    int status = -1;  // exit status, or -1 when the run did not exit normally
};

// Runs `brivane --selftest` with a private home; `timeout` turns a hang into exit status 124.
RunResult runSelfTest(const test::TempDir& dir, const std::string& environment, const std::string& args) {
    const std::string home = (dir / "home").string();
    const std::string command = "env -u BRIVANE_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home +
                                "' XDG_DATA_HOME='" + home + "/data' XDG_CONFIG_HOME='" + home + "/config' " +
                                environment + " timeout 120 '" BRIVANE_EXECUTABLE "' --selftest '" +
                                (dir / "scratch").string() + "' " + args + " 2>&1";
    RunResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

TEST(SelfTestRun, HostileImportFileAndKeyParametersEndInFailLinesNotACrashOrAHang) {
    test::TempDir dir;
    // A workspace nested 200,000 deep, handed to credential import.
    const std::string deep = R"({"format":"brivane","id":"deep","credentials":)" + std::string(200000, '[') +
                             std::string(200000, ']') + "}";
    test::writeFile(dir / "deep.brivane", deep);
    // A protected workspace whose parameters stay under the memory cap but ask for weeks of work.
    test::writeFile(dir / "slow.brivane",
                    R"({"format":"brivane","id":"slow","secrets":{"mode":"password","check":"x","items":{},)"
                    R"("kdf":{"N":1048576,"r":1,"p":4194304,"salt":"AAAAAAAAAAAAAAAAAAAAAA=="}}})");
    const std::string rtsz = BRIVANE_SOURCE_DIR "/tests/data/rtsz/plain.rtsz";

    const RunResult run = runSelfTest(dir, "BRIVANE_IMPORT_FILE='" + (dir / "deep.brivane").string() + "'",
                                      "'" + rtsz + "' '" + (dir / "slow.brivane").string() + "' right-password");
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* line : {
             "FAIL import credentials \u2014 deep.brivane isn't a Brivane workspace (.brvz) or an .rtsz file with "
             "credentials.\n",
             "PASS wrong password rejected\n",
             "FAIL right password unlocks\n",
             "3 FAILED\n",
         })
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

}  // namespace
}  // namespace brivane
