// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the main loop until a widget has been drawn twice more: what a change set off is laid
// out and painted, however busy the machine is.
#include <gtkmm/widget.h>

#include <chrono>

#include "support/MainLoop.h"

namespace brivane::test {

inline bool nextFrames(Gtk::Widget& widget) {
    int frames = 0;
    const guint tick = widget.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        ++frames;
        return true;
    });
    widget.queue_draw();
    const bool drawn = runMainLoopUntil([&] { return frames >= 2; }, std::chrono::seconds(30));
    widget.remove_tick_callback(tick);
    return drawn;
}

}  // namespace brivane::test
