// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lets the main context end a child that a worker is waiting for. The worker holds its running
// child here between start and the end of `wait`; a stop that comes before the child is held
// ends it as soon as it is.
//
//   runner.start();
//   stopper.hold(runner);
//   ProcessRunner::Result result = runner.wait();
//   const bool stopped = stopper.release();
#include <mutex>

#include "sessions/process/ProcessRunner.h"

namespace brivane {

class RunStopper {
public:
    // The worker: `runner` is the child that stop() ends until release().
    void hold(ProcessRunner& runner);
    // The worker, after `wait`: whether stop() came while the child was held.
    bool release();
    // Any thread: kills the held child at once (SIGKILL, which nothing in it can delay), and any
    // child held later.
    void stop();

private:
    std::mutex mutex_;
    ProcessRunner* runner_ = nullptr;
    bool stopped_ = false;
};

}  // namespace brivane
