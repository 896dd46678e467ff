// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The message dialogs of the main window (alerts, confirmations, small questions): an
// AdwMessageDialog named for the tests, on which Quit works as it does in the window.
#include <gtk/gtk.h>

namespace brivane {

// `body` may be null (none shown); the caller presents the dialog.
GtkWidget* newMessageDialog(GtkWindow* parent, const char* name, const char* heading, const char* body);

}  // namespace brivane
