// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Queues fn on the default main context from any thread. On the main thread it runs at once, so
// never call it while holding a lock.
#include <glib.h>

#include <utility>

namespace brivane {

template <typename F> void runOnMain(F fn) {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<F*>(p))();
            return G_SOURCE_REMOVE;
        },
        new F(std::move(fn)), [](gpointer p) { delete static_cast<F*>(p); });
}

}  // namespace brivane
