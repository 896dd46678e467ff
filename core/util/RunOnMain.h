// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Queues fn on the default main context from any thread. On the thread that owns that context
// it runs at once, so never call it while holding a lock.
#include <glib.h>

#include <utility>

namespace brivane {

template <typename F> void runOnMain(F fn) {
    GMainContext* main = g_main_context_default();
    if (g_main_context_is_owner(main)) {
        fn();
        return;
    }
    // An idle source rather than g_main_context_invoke: from a worker, invoke would run the
    // function right there whenever the main loop happens not to hold the context.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer p) -> gboolean {
            (*static_cast<F*>(p))();
            return G_SOURCE_REMOVE;
        },
        new F(std::move(fn)), [](gpointer p) { delete static_cast<F*>(p); });
    g_source_attach(source, main);
    g_source_unref(source);
}

}  // namespace brivane
