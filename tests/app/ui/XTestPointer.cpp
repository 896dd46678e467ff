// SPDX-License-Identifier: GPL-3.0-or-later
#include "XTestPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace brivane::test {
namespace {

Display* display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

}  // namespace

void xtestMove(int x, int y) {
    XTestFakeMotionEvent(display(), -1, x, y, 0);
    XSync(display(), False);  // the events it causes are queued for GDK when this returns
}

void xtestButton(bool pressed) {
    XTestFakeButtonEvent(display(), 1, pressed ? True : False, 0);
    XSync(display(), False);
}

bool onX11() { return GDK_IS_X11_DISPLAY(gdk_display_get_default()); }

unsigned long xid(GdkSurface* surface) { return gdk_x11_surface_get_xid(surface); }

void surfaceOrigin(GdkSurface* surface, int& x, int& y) {
    Window child = 0;
    XTranslateCoordinates(display(), gdk_x11_surface_get_xid(surface), DefaultRootWindow(display()), 0, 0, &x, &y,
                          &child);
}

}  // namespace brivane::test
