// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which key of the window means what to a file-transfer tab. The tab's key controller sees the
// window's keys before any widget does; it acts only while the tab is active, none of its
// dialogs is open and no text is being edited, and lets every other key pass.
#include <gdk/gdk.h>

namespace brivane {

class FileTransferKeys {
public:
    enum class Action { none, switchPane, startDelete, copySelection, newFolder, startRename, reconnect };

    struct Context {
        bool active = false;       // the tab is in front and its pane has the focus
        bool dialogOpen = false;   // rename, new folder or delete
        bool editingText = false;  // the window's focus is in a text field
        bool failed = false;       // the connection failed: Return means Reconnect
    };

    // What the key does; `none` lets it pass on.
    static Action route(guint keyval, GdkModifierType state, const Context& context);
};

}  // namespace brivane
