// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hides a window now and deletes it from an idle callback, so a window may be let go from inside
// one of its own signal handlers.
#include <glibmm/main.h>

#include <memory>

namespace brivane {

template <typename Window> void deleteLater(std::unique_ptr<Window> window) {
    if (!window) return;
    window->set_visible(false);
    Glib::signal_idle().connect_once([raw = window.release()] { delete raw; });
}

}  // namespace brivane
