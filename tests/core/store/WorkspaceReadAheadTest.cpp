// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "core/store/Store.h"
#include "core/store/WorkspaceReadAhead.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// A reader that marks what it read, so a test can tell the read-ahead's state from the store's.
DocPtr markedRead(const fs::path& file) {
    // Reads with the same Store::readLocalFile the store uses, then appends " (ahead)" to every
    // connection's name.
    DocPtr state = Store::readLocalFile(file);
    for (Conn& conn : state->connections) conn.name += " (ahead)";
    return state;
}

// Builds a built-in workspace text with one SSH connection; the file's size changes with the
// length of the name.
std::string workspace(const std::string& name) {
    return R"({"connections": [{"id": "c1", "name": ")" + name + R"(", "protocol": "ssh", "host": "h"}]})";
}

class WorkspaceReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override { Store::setSupportDir(home_.path()); }
    fs::path file() const { return home_ / "data.json"; }
    // The name of the built-in workspace's one connection after a start with `ahead`.
    std::string startWith(std::shared_ptr<WorkspaceReadAhead> ahead, std::vector<std::string>* messages = nullptr) {
        Store store;
        store.readAhead = std::move(ahead);
        auto said = store.load();
        if (messages) *messages = said;
        EXPECT_EQ(store.readAhead, nullptr);
        const auto& connections = store.doc("local").connections;
        return connections.empty() ? "" : connections[0].name;
    }
    TempDir home_;
};

// A name ending in " (ahead)" shows the store used the read-ahead's state; a plain name shows it
// read the file again itself.
TEST_F(WorkspaceReadAheadTest, StoreTakesWhatWasReadOnlyWhileTheFileIsTheSame) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> afterRead;
        std::string expected;
    };
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, "alpha (ahead)"},
        {"rewritten in place, same size",
         [](const fs::path& f) {
             // "gamma" is as long as "alpha", so the size stays the same, and the write time is
             // moved forward a second so only the time differs.
             const auto before = fs::last_write_time(f);
             writeFile(f, workspace("gamma"));
             fs::last_write_time(f, before + std::chrono::seconds(1));
         },
         "gamma"},
        {"replaced by another file",
         [](const fs::path& f) {
             // Renaming a new file over the old one replaces the file itself, and its longer
             // content also changes the size.
             writeFile(f.string() + ".new", workspace("delta-longer"));
             fs::rename(f.string() + ".new", f);
         },
         "delta-longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file(), workspace("alpha"));
        auto ahead = std::make_shared<WorkspaceReadAhead>(file(), &markedRead);
        ahead->take(home_ / "other.json");  // waits for the read; another file gets nothing
        c.afterRead(file());
        EXPECT_EQ(startWith(ahead), c.expected);
    }
}

// take returns the state only for the path the read-ahead was built with, and only once; a missing
// file yields nothing.
TEST_F(WorkspaceReadAheadTest, AnswersOnceAndOnlyForItsFile) {
    writeFile(file(), workspace("alpha"));
    WorkspaceReadAhead ahead(file(), &markedRead);
    EXPECT_EQ(ahead.take(home_ / "other.json"), nullptr);
    DocPtr first = ahead.take(file());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->connections.at(0).name, "alpha (ahead)");
    EXPECT_EQ(ahead.take(file()), nullptr);

    WorkspaceReadAhead missing(home_ / "missing.json", &markedRead);
    EXPECT_EQ(missing.take(home_ / "missing.json"), nullptr);
}

// With a broken file, the outcome matches a start without a read-ahead: an empty workspace, the
// usual parse message, and the file set aside.
TEST_F(WorkspaceReadAheadTest, AnUnreadableFileFailsAsItWouldWithoutReadingAhead) {
    writeFile(file(), "{not json");
    std::vector<std::string> messages;
    EXPECT_EQ(startWith(std::make_shared<WorkspaceReadAhead>(file(), &markedRead), &messages), "");
    EXPECT_EQ(messages, std::vector<std::string>{
                            "My Connections: The data couldn't be read because it isn't in the correct format."});
    // Set aside, never saved over.
    EXPECT_FALSE(fs::exists(file()));
    int setAside = 0;
    for (auto& e : fs::directory_iterator(home_.path()))
        setAside += e.path().filename().string().starts_with("data.json.unreadable-");
    EXPECT_EQ(setAside, 1);
}

}  // namespace
}  // namespace brivane
