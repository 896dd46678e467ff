// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures of a window for a person to look at, taken only when BRIVANE_TEST_SHOTS names a folder.
#include <gtkmm/window.h>

#include <string>

namespace brivane::test {

// The window as the X server shows it, in the light and the dark appearance, as
// `<name>-light.png` and `<name>-dark.png` in that folder. The appearance is left at dark; the
// caller's tear-down puts it back.
void saveShots(Gtk::Window& window, const std::string& name);
// The whole screen likewise: a window with its popovers and dialogs.
void saveScreenShots(const std::string& name);

}  // namespace brivane::test
