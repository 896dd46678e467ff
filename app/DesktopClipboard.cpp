// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopClipboard.h"

#include <gtk/gtk.h>

namespace brivane {
namespace {

GdkClipboard* clipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }

}  // namespace

void DesktopClipboard::clear() { gdk_clipboard_set_content(clipboard(), nullptr); }

void DesktopClipboard::setText(const std::string& text) { gdk_clipboard_set_text(clipboard(), text.c_str()); }

}  // namespace brivane
