// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/Settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/formats/JsonReader.h"
#include "core/formats/JsonWriter.h"
#include "core/util/HomePath.h"
#include "core/records/StoreError.h"
#include "core/util/AtomicWrite.h"

namespace brivane {
namespace fs = std::filesystem;

Settings::Settings(fs::path file) : file_(std::move(file)) {}

// Built on first use from defaultFile(), which reads the environment at that moment.
Settings& Settings::shared() {
    // Never destroyed: views may still read settings while the process exits.
    static Settings* settings = new Settings(defaultFile());
    return *settings;
}

fs::path Settings::defaultFile() {
    // BRIVANE_HOME takes effect whenever it is set, even empty. XDG_CONFIG_HOME is used only when
    // it is non-empty.
    if (const char* home = std::getenv("BRIVANE_HOME")) return fs::path(home) / "settings.json";
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return fs::path(config) / "Brivane" / "settings.json";
    return fs::path(homeFolder()) / ".config" / "Brivane" / "settings.json";
}

// A missing file, a stream that cannot be opened or read, invalid JSON and any top-level value
// other than an object all give nothing.
std::optional<nlohmann::json> Settings::readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::optional<nlohmann::json> value = parseJson(buffer.str());
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

// Runs once per object; later calls return at once, and a failed read is not retried. loaded_,
// values_ and unreadable_ are mutable so the const readers can load lazily.
void Settings::load() const {
    if (loaded_) return;
    loaded_ = true;
    std::error_code ec;
    // A missing file leaves values_ empty and is not counted as unreadable, so the first save
    // simply creates it.
    if (!fs::exists(fs::symlink_status(file_, ec))) return;
    if (auto stored = readFile(file_))
        values_ = std::move(*stored);
    else
        unreadable_ = true;
}

bool Settings::save() {
    if (unreadable_) {
        // Keep what the user had; a fresh file takes its place.
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::error_code ec;
        fs::rename(file_, fs::path(file_.string() + ".unreadable-" + std::to_string(now)), ec);
        // Only a file still at the path refuses the save. A failed rename of a file that is
        // already gone lets the write go ahead.
        if (ec && fs::exists(fs::symlink_status(file_, ec))) return false;
        unreadable_ = false;
    }
    try {
        // Values only, so defaults never reach the file.
        writeAtomic(writeStoredJson(values_), file_, 0600);
    } catch (const StoreError&) {
        return false;
    }
    return true;
}

void Settings::registerDefaults(const nlohmann::json& defaults) {
    if (!defaults.is_object()) return;
    // A key registered again takes the newer default; a non-object argument is ignored.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) defaults_[it.key()] = it.value();
}

bool Settings::contains(const std::string& key) const {
    load();
    return values_.contains(key);
}

// A stored value wins even when it has another type than its default, so the typed readers then
// answer their empty value rather than the default.
nlohmann::json Settings::value(const std::string& key) const {
    load();
    if (auto it = values_.find(key); it != values_.end()) return *it;
    if (auto it = defaults_.find(key); it != defaults_.end()) return *it;
    return nullptr;
}

bool Settings::boolValue(const std::string& key) const {
    const nlohmann::json v = value(key);
    if (v.is_boolean()) return v.get<bool>();
    // Any non-zero number reads as true, 0.5 included; strings and null read false.
    if (v.is_number()) return v.get<double>() != 0;
    return false;
}

std::int64_t Settings::intValue(const std::string& key) const {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const nlohmann::json v = value(key);
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // Unsigned values above the signed range are held at the maximum: 2^64-1 reads as 2^63-1.
    if (v.is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), kMax));
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number()) {
        // Beyond the range a conversion would be undefined: held at the nearest end instead.
        const double d = v.get<double>();
        if (std::isnan(d)) return 0;
        // 0x1p63 is 2^63, the first double past the maximum; infinity lands here too. -2^63 itself
        // is exact and converts directly, so only smaller values are clamped. In range the cast
        // truncates toward zero: 3.9 gives 3, -3.9 gives -3.
        if (d >= 0x1p63) return kMax;
        if (d < -0x1p63) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return 0;
}

std::string Settings::stringValue(const std::string& key) const {
    const nlohmann::json v = value(key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

nlohmann::json Settings::storedValues() const {
    load();
    return values_;
}

bool Settings::set(const std::string& key, nlohmann::json value) {
    return setValues(nlohmann::json::object({{key, std::move(value)}}));
}

bool Settings::setValues(const nlohmann::json& values) {
    // An empty or non-object argument changes nothing, writes nothing and emits nothing.
    if (!values.is_object() || values.empty()) return true;
    // A value the writer refuses (text that is not UTF-8) is not kept, or no later change could
    // be saved either.
    try {
        // A trial serialization of only the new values; it throws before values_ is touched, so a
        // refused value changes nothing.
        writeStoredJson(values);
    } catch (const StoreError&) {
        return false;
    }
    load();
    // Replaces whole top-level members; a nested object is not merged with the stored one.
    for (auto it = values.begin(); it != values.end(); ++it) values_[it.key()] = it.value();
    const bool saved = save();
    // Emitted after the save whatever its result, once per key, even when a value equals the one
    // it replaced.
    for (auto it = values.begin(); it != values.end(); ++it) changed_.emit(it.key());
    return saved;
}

bool Settings::remove(const std::string& key) {
    load();
    // A key with no stored value means no write and no signal.
    if (!values_.erase(key)) return true;
    const bool saved = save();
    changed_.emit(key);
    return saved;
}

}  // namespace brivane
