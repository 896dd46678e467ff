// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the default GLib main context for a while, so timers and file events are delivered; the
// hard limit makes a hang fail instead of stalling the run.
#include <glib.h>

#include <chrono>
#include <functional>

namespace brivane::test {

// The limit for a state that other processes bring about (a child's output, a loopback server's
// answer): on a machine busy with other builds that can take many seconds. A hang still fails.
inline constexpr std::chrono::seconds kSlowWait{60};

// Iterates until `done` is true or `limit` has passed; returns `done()`.
inline bool runMainLoopUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
    }
    return done();
}

// Iterates until every timer of the default priority that is due within `delay` from now has
// fired, however slow the machine: a timer of our own, due after them, fires in the same turn of
// the loop as theirs or a later one.
inline void runPastTimersDueWithin(std::chrono::milliseconds delay) {
    bool fired = false;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count() + 1),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &fired, nullptr);
    while (!fired) g_main_context_iteration(nullptr, TRUE);
}

// Iterates for exactly `duration`.
inline void runMainLoopFor(std::chrono::milliseconds duration) {
    runMainLoopUntil([] { return false; }, duration);
}

}  // namespace brivane::test
