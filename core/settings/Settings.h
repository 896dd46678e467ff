// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's settings: named values with registered defaults, kept in one JSON file that every
// change rewrites atomically. Defaults are never written. Main thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>

namespace brivane {

class Settings {
public:
    explicit Settings(std::filesystem::path file);

    // The settings of this process, in `defaultFile()`.
    static Settings& shared();
    // `$BRIVANE_HOME/settings.json` when BRIVANE_HOME is set, else
    // `$XDG_CONFIG_HOME/Brivane/settings.json` (`~/.config` when XDG_CONFIG_HOME is unset).
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return file_; }

    // Values answered for keys that have no stored value; `defaults` is an object.
    void registerDefaults(const nlohmann::json& defaults);

    // Whether a value is stored for the key (a registered default does not count).
    bool contains(const std::string& key) const;
    // The stored value, else the registered default, else null.
    nlohmann::json value(const std::string& key) const;
    // false, 0 or "" when the key has neither a value nor a default of that type. Numbers beyond
    // 64 bits read as the nearest end of the range.
    bool boolValue(const std::string& key) const;
    std::int64_t intValue(const std::string& key) const;
    std::string stringValue(const std::string& key) const;
    // All stored values, without the defaults.
    nlohmann::json storedValues() const;

    // Store one value, several values (an object) or remove one, then rewrite the file. The
    // change holds for this run either way; false tells that the file could not be written.
    // Values holding text that is not UTF-8 are refused: false, and nothing changes.
    bool set(const std::string& key, nlohmann::json value);
    bool setValues(const nlohmann::json& values);
    bool remove(const std::string& key);

    // Fired with the key after a stored value changed.
    sigc::signal<void(const std::string&)>& signalChanged() { return changed_; }

    // Reads a settings file as a JSON object; absent when it is missing or unreadable.
    static std::optional<nlohmann::json> readFile(const std::filesystem::path& file);

private:
    void load() const;
    bool save();

    std::filesystem::path file_;
    nlohmann::json defaults_ = nlohmann::json::object();
    mutable nlohmann::json values_ = nlohmann::json::object();
    mutable bool loaded_ = false;
    // The file existed but was not a JSON object; it is set aside before the first write.
    mutable bool unreadable_ = false;
    sigc::signal<void(const std::string&)> changed_;
};

}  // namespace brivane
