// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Carries the settings of earlier builds, which kept them under another identifier, into the
// current settings once per installation, before anything reads a setting.
#include <filesystem>
#include <string>
#include <vector>

namespace brivane {

class Settings;

class SettingsMigration {
public:
    // The setting that records that the carry-over has run.
    static constexpr const char* kMigratedKey = "settingsMigrated";

    // Identifiers under which earlier builds kept their settings, in order.
    static const std::vector<std::string>& previousIds();
    // `$XDG_CONFIG_HOME/<identifier>/settings.json` for each earlier identifier.
    static std::vector<std::filesystem::path> earlierFiles();

    // The shared settings from the earlier files; the first call of a run does the work.
    static void migrateSettings();
    // Copies every key of each earlier file that `settings` has no value for, then records
    // "settingsMigrated". Does nothing once that is recorded; never fails.
    static void migrateSettings(Settings& settings, const std::vector<std::filesystem::path>& earlierFiles);
};

}  // namespace brivane
