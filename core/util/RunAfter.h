// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs fn once on the default main context after `delay` (zero: on the next turn of the loop,
// never at once). Main thread only; fn must check for itself that its owner still exists.
#include <glib.h>

#include <chrono>
#include <utility>

namespace brivane {

template <typename F> void runAfter(std::chrono::milliseconds delay, F fn) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer p) -> gboolean {
            (*static_cast<F*>(p))();
            return G_SOURCE_REMOVE;
        },
        new F(std::move(fn)), [](gpointer p) { delete static_cast<F*>(p); });
}

}  // namespace brivane
