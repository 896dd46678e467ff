// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds every job of a file-transfer client until the test lets them go, however fast the
// machine: the client's ssh control master is stopped, so each sftp batch waits in its first
// exchange with the master. release() lets the master go on, and the batches with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include "support/MainLoop.h"
#include "support/ProcessFiles.h"

namespace brivane::test {

class HeldMaster {
public:
    explicit HeldMaster(pid_t master) : pid_(master) {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) {
            ADD_FAILURE() << "no master to hold";
            pid_ = 0;
            return;
        }
        EXPECT_TRUE(runMainLoopUntil([&] { return processState(pid_) == 'T'; })) << "the master did not stop";
    }
    ~HeldMaster() { release(); }
    HeldMaster(const HeldMaster&) = delete;
    HeldMaster& operator=(const HeldMaster&) = delete;

    void release() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

}  // namespace brivane::test
