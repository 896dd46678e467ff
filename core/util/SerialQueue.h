// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One worker thread that runs posted tasks one at a time, in the order they were posted.
// Destroying the queue does not wait: the tasks already posted still run, on the worker, which
// then ends by itself. So a long transfer never blocks the owner's (main) thread.
//
//   SerialQueue work;
//   work.post([client] { client->close(); });   // runs after everything posted before it
#include <functional>
#include <memory>

namespace brivane {

class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Safe from any thread. An exception that escapes a task is dropped; tasks report their own.
    void post(std::function<void()> task);

    struct State;  // shared with the worker, which outlives the queue until its tasks are done

private:
    std::shared_ptr<State> state_;
};

}  // namespace brivane
