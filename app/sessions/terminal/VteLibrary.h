// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// VTE, loaded with the first terminal rather than at start: it brings ICU, GnuTLS and a dozen
// more libraries that a start without a terminal tab never needs. Its declarations come from
// VTE's own header; the calls go through the functions looked up when it loads, so nothing
// links the library itself.
//
//   const VteLibrary* vte = VteLibrary::get();   // null when VTE cannot be loaded
//   GtkWidget* terminal = vte->vte_terminal_new();
#include <vte/vte.h>

#include <string>

// Every VTE function the application calls.
#define BRIVANE_VTE_FUNCTIONS(X)           \
    X(vte_terminal_get_type)               \
    X(vte_terminal_new)                    \
    X(vte_terminal_set_font)               \
    X(vte_terminal_set_colors)             \
    X(vte_terminal_set_color_cursor)       \
    X(vte_terminal_set_color_highlight)    \
    X(vte_terminal_set_allow_hyperlink)    \
    X(vte_terminal_set_mouse_autohide)     \
    X(vte_regex_new_for_match)             \
    X(vte_terminal_match_add_regex)        \
    X(vte_terminal_match_set_cursor_name)  \
    X(vte_terminal_check_hyperlink_at)     \
    X(vte_terminal_check_match_at)         \
    X(vte_terminal_feed)                   \
    X(vte_terminal_feed_child)             \
    X(vte_terminal_reset)                  \
    X(vte_terminal_get_text)               \
    X(vte_terminal_get_pty)                \
    X(vte_terminal_spawn_async)            \
    X(vte_terminal_copy_clipboard_format)  \
    X(vte_terminal_paste_clipboard)        \
    X(vte_terminal_get_has_selection)

namespace brivane {

struct VteLibrary {
#define BRIVANE_VTE_POINTER(name) decltype(&::name) name = nullptr;
    BRIVANE_VTE_FUNCTIONS(BRIVANE_VTE_POINTER)
#undef BRIVANE_VTE_POINTER

    // Loaded on the first call and kept; null, and `failure()` says why, when it cannot be.
    static const VteLibrary* get();
    static std::string failure();

    // `instance` as a terminal (what VTE_TERMINAL() does, through the loaded library).
    VteTerminal* terminal(gpointer instance) const {
        return G_TYPE_CHECK_INSTANCE_CAST(instance, vte_terminal_get_type(), VteTerminal);
    }
};

}  // namespace brivane
