// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FirstPaint.h"

#include "app/SignalHandler.h"

namespace brivane {

FirstPaint::FirstPaint(Gtk::Widget& widget, std::function<void()> painted) : painted_(std::move(painted)) {
    realize_ = widget.signal_realize().connect([this, &widget] { realized(widget); });
}

FirstPaint::~FirstPaint() {
    if (afterPaint_) g_signal_handler_disconnect(clock_.get(), afterPaint_);
}

void FirstPaint::realized(Gtk::Widget& widget) {
    if (afterPaint_ || !painted_) return;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    if (!clock) return fire();  // never painted on screen: nothing to wait for
    clock_ = retain(clock);
    afterPaint_ = connectSignal(clock, "after-paint", [this] { fire(); });
}

void FirstPaint::fire() {
    if (afterPaint_) g_signal_handler_disconnect(clock_.get(), afterPaint_);
    afterPaint_ = 0;
    clock_.reset();
    realize_.disconnect();
    // Once: the function goes with its first run.
    const auto painted = std::exchange(painted_, nullptr);
    if (painted) painted();
}

}  // namespace brivane
