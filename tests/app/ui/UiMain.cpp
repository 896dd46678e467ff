// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop tests' entry: the askpass helper first, then GTK, gtkmm and libadwaita set up as the application does, with its
// style sheet, icons and palette.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "app/AppStyle.h"
#include "sessions/ssh/Askpass.h"

int main(int argc, char** argv) {
    // ssh runs this binary as its askpass program in the terminal tests.
    brivane::Askpass::runHelperIfNeeded(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();
    brivane::AppStyle::install();
    return RUN_ALL_TESTS();
}
