// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a function once, right after the first frame that paints a widget: the frame after it is
// realized. Nothing runs once this is gone.
//
//   FirstPaint shown_{*this, [this] { fillInTheRest(); }};
#include <gtkmm/widget.h>

#include <functional>

#include "core/util/GObjectPtr.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class FirstPaint {
public:
    FirstPaint(Gtk::Widget& widget, std::function<void()> painted);
    ~FirstPaint();
    FirstPaint(const FirstPaint&) = delete;
    FirstPaint& operator=(const FirstPaint&) = delete;

private:
    void realized(Gtk::Widget& widget);
    void fire();

    std::function<void()> painted_;
    GObjectPtr<GdkFrameClock> clock_;
    gulong afterPaint_ = 0;
    ScopedConnection realize_;
};

}  // namespace brivane
