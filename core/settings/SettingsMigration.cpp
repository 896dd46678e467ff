// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/SettingsMigration.h"

#include <cstdlib>

#include "core/settings/Settings.h"
#include "core/util/HomePath.h"

namespace brivane {
namespace fs = std::filesystem;
namespace {

// The same folder rule as defaultFile(), but BRIVANE_HOME is not consulted, so earlier files are
// always looked for under the config folder.
fs::path configHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return fs::path(config);
    return fs::path(homeFolder()) / ".config";
}

// equivalent() needs both paths to exist. For a file not written yet, such as a settings file that
// has never been saved, the comparison falls back to the paths with links and dots resolved.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    std::error_code ecA, ecB;
    fs::path canonicalA = fs::weakly_canonical(a, ecA);
    fs::path canonicalB = fs::weakly_canonical(b, ecB);
    return !ecA && !ecB && canonicalA == canonicalB;
}

}  // namespace

const std::vector<std::string>& SettingsMigration::previousIds() {
    static const std::vector<std::string> ids{"io.brivane.Brivane"};
    return ids;
}

std::vector<fs::path> SettingsMigration::earlierFiles() {
    std::vector<fs::path> files;
    for (const auto& id : previousIds()) files.push_back(configHome() / id / "settings.json");
    return files;
}

void SettingsMigration::migrateSettings() { migrateSettings(Settings::shared(), earlierFiles()); }

void SettingsMigration::migrateSettings(Settings& settings, const std::vector<fs::path>& earlierFiles) {
    // Once the marker reads true, later runs return here before reading any earlier file.
    if (settings.boolValue(kMigratedKey)) return;
    nlohmann::json carried = nlohmann::json::object();
    for (const auto& file : earlierFiles) {
        // Our own file under an earlier name carries nothing over.
        if (sameFile(file, settings.file())) continue;
        auto earlier = Settings::readFile(file);
        if (!earlier) continue;
        for (auto it = earlier->begin(); it != earlier->end(); ++it)
            if (!settings.contains(it.key()) && !carried.contains(it.key())) carried[it.key()] = it.value();
    }
    // The marker is set even when nothing was carried. If the write fails, the values still hold
    // for this run and the next run tries again, since the file lacks the marker.
    carried[kMigratedKey] = true;
    settings.setValues(carried);
}

}  // namespace brivane
