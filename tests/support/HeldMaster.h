// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds every job of a file-transfer client until the test lets them go, however fast the
// machine: the client's ssh control master is stopped, so each sftp batch waits in its first
// exchange with the master. release() lets the master go on, and the batches with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <string>

#include "support/MainLoop.h"

namespace brivane::test {

class HeldMaster {
public:
    explicit HeldMaster(pid_t master) : pid_(master) {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) {
            ADD_FAILURE() << "no master to hold";
            pid_ = 0;
            return;
        }
        EXPECT_TRUE(runMainLoopUntil([&] { return state() == 'T'; })) << "the master did not stop";
    }
    ~HeldMaster() { release(); }
    HeldMaster(const HeldMaster&) = delete;
    HeldMaster& operator=(const HeldMaster&) = delete;

    void release() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    // The process's state letter from /proc ('T' once stopped).
    char state() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(file, line);
        const auto close = line.rfind(')');  // the name in parentheses may hold anything
        return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
    }

    pid_t pid_ = 0;
};

}  // namespace brivane::test
