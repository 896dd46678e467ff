// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::EnvGuard;
using test::readFile;
using test::TempDir;
using test::writeFile;

// A registered default answers reads, but it is never stored: contains() stays false and the file
// only ever holds values passed to set().
TEST(Settings, DefaultsAnswerUntilAValueIsStoredAndAreNeverWritten) {
    TempDir dir;
    Settings settings(dir / "settings.json");
    settings.registerDefaults({{"appLockEnabled", true}, {"sshIdleMinutes", 0}, {"appearance", "system"}});

    EXPECT_TRUE(settings.boolValue("appLockEnabled"));
    EXPECT_FALSE(settings.contains("appLockEnabled"));
    EXPECT_EQ(settings.stringValue("appearance"), "system");
    // A key that was never registered and never stored reads as false, and value() gives JSON
    // null.
    EXPECT_FALSE(settings.boolValue("neverRegistered"));
    EXPECT_TRUE(settings.value("neverRegistered").is_null());

    ASSERT_TRUE(settings.set("appLockEnabled", false));
    ASSERT_TRUE(settings.set("sshIdleMinutes", 15));
    EXPECT_FALSE(settings.boolValue("appLockEnabled"));

    Settings reread(dir / "settings.json");
    EXPECT_FALSE(reread.boolValue("appLockEnabled"));
    EXPECT_EQ(reread.intValue("sshIdleMinutes"), 15);
    EXPECT_FALSE(reread.contains("appearance"));
    // The file holds only the two keys that were set, in key order, indented by two spaces with "
    // : " between key and value. The appearance default is not written.
    EXPECT_EQ(readFile(dir / "settings.json"), "{\n  \"appLockEnabled\" : false,\n  \"sshIdleMinutes\" : 15\n}");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "settings.json").c_str(), &st), 0);
    // Only the permission bits are compared, and they must be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_TRUE(reread.remove("sshIdleMinutes"));
    EXPECT_FALSE(Settings(dir / "settings.json").contains("sshIdleMinutes"));
}

// Each stored value is read as bool, int and string. A number reads as true unless it is zero, a
// double is truncated (2.9 gives 2), a string reads as false and 0, and any value that is not a
// string reads as an empty string.
TEST(Settings, ValuesOfAnotherTypeReadAsTheTypeAsked) {
    TempDir dir;
    writeFile(dir / "settings.json", R"({"b": true, "n": 3, "f": 2.9, "s": "text", "z": 0, "huge": 1e300,
        "tiny": -1e300, "u": 18446744073709551615})");
    Settings settings(dir / "settings.json");
    struct Case {
        const char* key;
        bool asBool;
        std::int64_t asInt;
        std::string asString;
    };
    const Case cases[] = {
        {"b", true, 1, ""}, {"n", true, 3, ""}, {"f", true, 2, ""}, {"s", false, 0, "text"}, {"z", false, 0, ""},
        // Numbers beyond 64 bits are held at the nearest end of the range.
        {"huge", true, INT64_MAX, ""}, {"tiny", true, INT64_MIN, ""}, {"u", true, INT64_MAX, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings.boolValue(c.key), c.asBool);
        EXPECT_EQ(settings.intValue(c.key), c.asInt);
        EXPECT_EQ(settings.stringValue(c.key), c.asString);
    }
}

// Keys this code never registers, including nested objects, survive a write of another key.
// signalChanged fires once for each set(), with the key that changed.
TEST(Settings, UnknownKeysSurviveAndChangesAreAnnounced) {
    TempDir dir;
    writeFile(dir / "settings.json", R"({"fromAnotherVersion": {"nested": [1, 2]}})");
    Settings settings(dir / "settings.json");
    std::vector<std::string> announced;
    settings.signalChanged().connect([&](const std::string& key) { announced.push_back(key); });
    ASSERT_TRUE(settings.set("quickProto", "ssh"));
    EXPECT_EQ(announced, std::vector<std::string>{"quickProto"});
    EXPECT_EQ(Settings(dir / "settings.json").value("fromAnotherVersion"), nlohmann::json::parse(R"({"nested": [1, 2]})"));
}

// The unreadable file is not overwritten. At the first write it is kept, byte for byte, as exactly
// one file whose name starts with settings.json.unreadable-, and a new readable settings file
// takes its place.
TEST(Settings, UnreadableFileIsSetAsideBeforeTheFirstWrite) {
    const std::string unreadable[] = {
        "{ not json",
        // Nested far beyond the reader's depth limit: refused, not a crash.
        "{\"anything\": " + std::string(90000, '[') + std::string(90000, ']') + "}",
    };
    for (const auto& content : unreadable) {
        SCOPED_TRACE(content.substr(0, 20));
        TempDir dir;
        writeFile(dir / "settings.json", content);
        Settings settings(dir / "settings.json");
        EXPECT_FALSE(settings.contains("anything"));
        ASSERT_TRUE(settings.set("showFavorites", true));
        int setAside = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0) {
                ++setAside;
                EXPECT_EQ(readFile(entry.path()), content);
            }
        EXPECT_EQ(setAside, 1);
        EXPECT_TRUE(Settings(dir / "settings.json").boolValue("showFavorites"));
    }
}

// set() returns false for a string that is not valid UTF-8 and stores nothing in memory. A later
// valid set() still reaches the file.
TEST(Settings, TextThatIsNotUtf8IsRefusedAndLaterChangesAreStillSaved) {
    TempDir dir;
    Settings settings(dir / "settings.json");
    EXPECT_FALSE(settings.set("lastKeyFolder", "/home/j/cl\xe9"));
    EXPECT_FALSE(settings.contains("lastKeyFolder"));
    EXPECT_TRUE(settings.set("showFavorites", true));
    EXPECT_TRUE(Settings(dir / "settings.json").boolValue("showFavorites"));
}

// The parent "folder" is a regular file, so no folder can be made there and the write fails. set()
// reports false, but the value stays in memory for this run.
TEST(Settings, FailedWriteIsReportedAndTheValueHoldsForTheRun) {
    TempDir dir;
    writeFile(dir / "blocker", "");
    Settings settings(dir / "blocker" / "settings.json");
    EXPECT_FALSE(settings.set("appLockWithScreen", false));
    EXPECT_TRUE(settings.contains("appLockWithScreen"));
}

// Precedence: BRIVANE_HOME names the folder itself, with no app subfolder. Otherwise a non-empty
// XDG_CONFIG_HOME gets the app folder inside it. Otherwise HOME/.config is used. The EnvGuards
// restore all three variables when the test ends.
TEST(Settings, FileLocationFollowsTheEnvironment) {
    EnvGuard brivaneHome("BRIVANE_HOME"), configHome("XDG_CONFIG_HOME"), home("HOME");
    struct Case {
        const char* name;
        std::optional<std::string> brivane, config, home;
        fs::path expected;
    };
    const Case cases[] = {
        {"BRIVANE_HOME wins", "/b", "/c", "/h", "/b/settings.json"},
        {"XDG_CONFIG_HOME", std::nullopt, "/c", "/h", "/c/Brivane/settings.json"},
        {"empty XDG_CONFIG_HOME", std::nullopt, "", "/h", "/h/.config/Brivane/settings.json"},
        {"HOME alone", std::nullopt, std::nullopt, "/h", "/h/.config/Brivane/settings.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brivaneHome.set(c.brivane);
        configHome.set(c.config);
        home.set(c.home);
        EXPECT_EQ(Settings::defaultFile(), c.expected);
    }
}

}  // namespace
}  // namespace brivane
