// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal widget that outlives its view (a container or a pending event still holds it): keys
// typed into it, output shown in it, a selection and a right click afterwards must never reach
// the view that is gone. Built with AddressSanitizer, so any call into the freed view ends the
// run with its report; a clean run prints "PASS".
#include <adwaita.h>
#include <gtk/gtk.h>
#include <vte/vte.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/sessions/terminal/BrivaneTerminalView.h"

namespace {

// Runs the main loop until `done` or a generous limit; the limit only stops a broken run.
template <typename Done> bool runUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    return done();
}

std::string shown(GtkWidget* widget) {
    char* text = vte_terminal_get_text(VTE_TERMINAL(widget), nullptr, nullptr, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

}  // namespace

int main() {
    gtk_init();
    adw_init();
    GtkWidget* window = gtk_window_new();
    GtkWidget* widget = nullptr;
    {
        auto view = std::make_unique<brivane::BrivaneTerminalView>();
        widget = view->widget();
        gtk_window_set_child(GTK_WINDOW(window), widget);
        gtk_window_present(GTK_WINDOW(window));
        runUntil([&] { return gtk_widget_get_mapped(widget); });
    }

    // Every path by which the widget calls back: typed text, output, a selection, the menu.
    g_signal_emit_by_name(widget, "commit", "x", 1u);
    vte_terminal_feed(VTE_TERMINAL(widget), "output after the view\r\n", -1);
    if (!runUntil([&] { return shown(widget).find("output after the view") != std::string::npos; })) {
        std::printf("FAIL: the output was never shown\n");
        return 1;
    }
    vte_terminal_select_all(VTE_TERMINAL(widget));
    gtk_widget_activate_action(widget, "terminal.copy", nullptr);
    gtk_window_destroy(GTK_WINDOW(window));
    std::printf("PASS\n");
    return 0;
}
