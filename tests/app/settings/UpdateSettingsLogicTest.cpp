// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/UpdateSettingsLogic.h"

#include <gtest/gtest.h>

#include "support/EnvGuard.h"

namespace brivane {
namespace {

TEST(UpdateSettingsLogic, NamesTheSourceAndTheVersion) {
    EXPECT_EQ(UpdateSettingsLogic::caption("github.com/brivane/brivane"),
              "Updates come from github.com/brivane/brivane. You choose when to install them.");
    EXPECT_EQ(UpdateSettingsLogic::caption("github.com/"), "Updates come from github.com/. You choose when to install them.");
    EXPECT_EQ(UpdateSettingsLogic::versionText("1.4.9"), "1.4.9");
    EXPECT_EQ(UpdateSettingsLogic::versionText(""), "development build");
}

TEST(UpdateSettingsLogic, LastCheckedIsALocalDateAndTime) {
    test::EnvGuard zone("TZ", "UTC");
    tzset();
    EXPECT_FALSE(UpdateSettingsLogic::lastCheckedText(std::nullopt));
    // 2026-01-05 15:04:09 UTC
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1767625449));
    EXPECT_EQ(UpdateSettingsLogic::lastCheckedText(when), "5 Jan 2026, 15:04");
}

}  // namespace
}  // namespace brivane
