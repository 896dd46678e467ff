// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/SettingsMigration.h"

#include <gtest/gtest.h>

#include "core/settings/Settings.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// Fixture whose SetUp creates the parent folders of both settings files, so writeFile and Settings
// can write into them without creating folders themselves.
class SettingsMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(earlier_.parent_path());
        fs::create_directories(current_.parent_path());
    }
    TempDir dir_;
    // This path is what earlierFiles() returns for the first earlier id when XDG_CONFIG_HOME
    // points at dir_, which the last test in this file checks.
    fs::path earlier_ = dir_ / "io.brivane.Brivane/settings.json";
    fs::path current_ = dir_ / "Brivane/settings.json";
};

// Only keys absent from the current file's stored values are copied: appearance keeps "light",
// while appLockEnabled false comes across despite its registered default true, because a default
// is not a stored value.
TEST_F(SettingsMigrationTest, CopiesOnlyKeysTheCurrentSettingsLackAndRecordsTheCarryOver) {
    writeFile(earlier_, R"({"appLockEnabled": false, "sshIdleMinutes": 30, "appearance": "dark"})");
    writeFile(current_, R"({"appearance": "light"})");
    Settings settings(current_);
    settings.registerDefaults({{"appLockEnabled", true}});

    SettingsMigration::migrateSettings(settings, {earlier_});

    Settings reread(current_);
    EXPECT_FALSE(reread.boolValue("appLockEnabled")) << "a registered default is no stored value";
    EXPECT_EQ(reread.intValue("sshIdleMinutes"), 30);
    EXPECT_EQ(reread.stringValue("appearance"), "light");
    // The settingsMigrated marker is stored in the current file, so later runs can tell migration
    // has already happened.
    EXPECT_TRUE(reread.boolValue("settingsMigrated"));
}

// A second migration must do nothing once the marker is stored, even though the earlier file has
// changed and the key has been removed from the current settings.
TEST_F(SettingsMigrationTest, RunsOncePerInstallation) {
    writeFile(earlier_, R"({"sshIdleMinutes": 30})");
    Settings settings(current_);
    SettingsMigration::migrateSettings(settings, {earlier_});
    // Removing the copied key means a second copy would show up as contains() returning true.
    settings.remove("sshIdleMinutes");
    writeFile(earlier_, R"({"sshIdleMinutes": 45, "showFavorites": true})");

    SettingsMigration::migrateSettings(settings, {earlier_});
    Settings reread(current_);
    EXPECT_FALSE(reread.contains("sshIdleMinutes"));
    EXPECT_FALSE(reread.contains("showFavorites"));
}

// Both cases still store settingsMigrated, so the migration is not retried on every start.
TEST_F(SettingsMigrationTest, MissingOrOwnEarlierFileCarriesNothingButIsRecorded) {
    struct Case {
        const char* name;
        fs::path earlier;
    };
    const Case cases[] = {
        {"no earlier file", dir_ / "nothing/settings.json"},
        {"the earlier name is our own file", dir_ / "Brivane/../Brivane/settings.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The current file is rewritten on every pass because the previous pass added the marker
        // to it.
        writeFile(current_, R"({"quickProto": "ssh"})");
        Settings settings(current_);
        SettingsMigration::migrateSettings(settings, {c.earlier});
        EXPECT_EQ(Settings(current_).storedValues(), nlohmann::json::parse(R"({"quickProto": "ssh", "settingsMigrated": true})"));
    }
}

TEST_F(SettingsMigrationTest, EarlierSettingsLiveUnderTheEarlierIdentifierInTheConfigFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    const auto files = SettingsMigration::earlierFiles();
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // earlierFiles() gives one path for each previous id, and the first one is earlier_.
    ASSERT_EQ(files.size(), SettingsMigration::previousIds().size());
    EXPECT_EQ(files.front(), earlier_);
}

}  // namespace
}  // namespace brivane
