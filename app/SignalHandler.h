// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Connects a C++ function to a GObject signal of a C widget, ignoring the signal's arguments.
// The function lives as long as the connection, which ends with the widget.
#include <glib-object.h>

#include <functional>

namespace brivane {

inline gulong connectSignal(gpointer instance, const char* signal, std::function<void()> handler) {
    using Handler = std::function<void()>;
    // Swapped: the handler's data comes first, so one callback serves every signal's arguments.
    return g_signal_connect_data(
        instance, signal, G_CALLBACK(+[](gpointer data) { (*static_cast<Handler*>(data))(); }),
        new Handler(std::move(handler)), [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); },
        G_CONNECT_SWAPPED);
}

}  // namespace brivane
