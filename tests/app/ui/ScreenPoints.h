// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a widget's points lie on the X screen, for pointer moves through XTest, and a wait for
// what a change set off to be laid out and painted.
#include <gtkmm.h>

#include <cmath>

#include "app/ui/XTestPointer.h"
#include "support/MainLoop.h"
#include "support/NextFrames.h"

namespace brivane::test {

struct ScreenPoint {
    int x, y;
};

inline ScreenPoint onScreen(Gtk::Widget& widget, double x, double y) {
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(widget.gobj()));
    double wx = 0, wy = 0, sx = 0, sy = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(widget.gobj()), GTK_WIDGET(native), x, y, &wx, &wy);
    gtk_native_get_surface_transform(native, &sx, &sy);
    int rx = 0, ry = 0;
    surfaceOrigin(gtk_native_get_surface(native), rx, ry);
    return {rx + int(std::lround(sx + wx)), ry + int(std::lround(sy + wy))};
}

inline ScreenPoint centreOf(Gtk::Widget& widget) {
    return onScreen(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
}

}  // namespace brivane::test
