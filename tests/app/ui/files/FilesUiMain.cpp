// SPDX-License-Identifier: GPL-3.0-or-later
// The file-transfer desktop tests' entry. ssh runs this binary as its askpass program; it answers
// as the application would.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "app/AppStyle.h"
#include "sessions/ssh/Askpass.h"

int main(int argc, char** argv) {
    brivane::Askpass::runHelperIfNeeded(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();
    brivane::AppStyle::install();
    return RUN_ALL_TESTS();
}
