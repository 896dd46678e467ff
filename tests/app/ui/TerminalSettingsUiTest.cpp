// SPDX-License-Identifier: GPL-3.0-or-later
// The Terminal pane of the Settings window, typed into as a user does.
#include <gtest/gtest.h>

#include "app/settings/SettingsView.h"
#include "support/WidgetTree.h"
#include "sessions/ssh/TerminalPrefs.h"
#include "support/LockFixture.h"

namespace brivane {
namespace {

using test::find;

class TerminalSettingsUiTest : public test::LockFixture {};

// The pane shows idle 0, connect 20 and close on exit switched on without writing any key to
// settings_; after that each edit is stored as soon as it happens.
TEST_F(TerminalSettingsUiTest, ShowsTheDefaultsAndStoresWhatIsTyped) {
    auto lock = makeLock("", false);
    SettingsView view(nullptr, nullptr, *lock, settings_);
    view.present();
    GtkWidget* window = GTK_WIDGET(view.window());
    GtkWidget* idle = find(window, "idle");
    GtkWidget* connect = find(window, "connect");
    GtkWidget* closeOnExit = find(window, "close-on-exit");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(idle)), "0");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(connect)), "20");
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(closeOnExit)));
    EXPECT_FALSE(settings_.contains(TerminalPrefs::kIdleMinutesKey)) << "showing stores nothing";

    // A lone minus sign does not parse as an integer, so the idle key stays absent; "-5" then
    // parses and is stored as -5, so negative values are kept as typed.
    test::type(idle, "-");
    EXPECT_FALSE(settings_.contains(TerminalPrefs::kIdleMinutesKey)) << "not a number yet";
    test::type(idle, "-5");
    EXPECT_EQ(settings_.intValue(TerminalPrefs::kIdleMinutesKey), -5);
    test::type(connect, "0");
    EXPECT_EQ(settings_.intValue(TerminalPrefs::kConnectTimeoutKey), 0) << "stored as typed; ssh gets at least 1";
    // Setting the switch from code is enough: the pane stores the value when the switch's state
    // changes, with no separate apply step.
    gtk_switch_set_active(GTK_SWITCH(closeOnExit), FALSE);
    EXPECT_FALSE(settings_.boolValue(TerminalPrefs::kCloseOnExitKey));
}

}  // namespace
}  // namespace brivane
