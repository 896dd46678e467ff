// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop tests' entry: the askpass helper first (ssh runs this binary as its askpass
// program), then GTK, libadwaita and the application's style sheet.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "sessions/ssh/Askpass.h"

extern "C" void brivane_register_resource(void);

int main(int argc, char** argv) {
    brivane::Askpass::runHelperIfNeeded(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();
    brivane_register_resource();
    auto style = Gtk::CssProvider::create();
    style->load_from_resource("/io/brivane/Desktop/style.css");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return RUN_ALL_TESTS();
}
