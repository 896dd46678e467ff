// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/formats/Zip.h"
#include "core/records/StoreError.h"
#include "core/store/Store.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Fixture for store tests: each test gets its own temporary support directory for the files the
// store keeps there (data.json, state files, side files), and a separate directory, files_, for
// the user's workspace files.
class StoreTest : public ::testing::Test {
protected:
    // The support directory is a static setting shared by every Store, so it is set here before
    // any store in the test is built.
    void SetUp() override { Store::setSupportDir(home_.path()); }
    fs::path home(const std::string& name) const { return home_ / name; }
    TempDir home_;
    TempDir files_;
};

// With no data.json present, load reports nothing, yields only the built-in "My Connections"
// workspace with no connections, and creates no file until something is persisted.
TEST_F(StoreTest, FirstStartIsEmptyAndWritesNothing) {
    Store store;
    EXPECT_TRUE(store.load().empty());
    ASSERT_EQ(store.docs.size(), 1u);
    EXPECT_EQ(store.docs[0]->info.name, "My Connections");
    EXPECT_TRUE(store.docs[0]->connections.empty());
    EXPECT_TRUE(fs::is_empty(home_.path()));
}

// persist merges the records into what was read from disk, so values the store does not model
// survive a save.
TEST_F(StoreTest, BuiltInWorkspaceKeepsItsVersionAndUnknownMembers) {
    writeFile(home("data.json"), R"({"version": 2, "knownHosts": {"rdp:[h]:3389": "ab"},
        "connections": [{"id": "c1", "name": "web", "protocol": "ssh", "host": "h", "extra": 1}]})");
    Store store;
    EXPECT_TRUE(store.load().empty());
    // "local" is the id under which the built-in workspace is looked up.
    DocState& local = store.doc("local");
    ASSERT_EQ(local.connections.size(), 1u);
    local.connections[0].name = "renamed";
    // Renaming one connection and saving must leave the file's version 2, the knownHosts member
    // and the connection's "extra" member as they were.
    store.persist(local);
    json saved = json::parse(readFile(home("data.json")));
    EXPECT_EQ(saved["version"], 2);
    EXPECT_EQ(saved["knownHosts"]["rdp:[h]:3389"], "ab");
    EXPECT_EQ(saved["connections"][0]["name"], "renamed");
    EXPECT_EQ(saved["connections"][0]["extra"], 1);
    // The saved file is readable and writable by its owner only (mode 0600).
    EXPECT_EQ(fs::status(home("data.json")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // With no earlier file to merge into, a fresh save writes version 1, so the 2 seen above came
    // from the file itself.
    fs::remove(home("data.json"));
    Store fresh;
    fresh.load();
    fresh.persist(fresh.doc("local"));
    EXPECT_EQ(json::parse(readFile(home("data.json")))["version"], 1);
}

// Two kinds of bad input are checked: a JSON syntax error, and valid JSON of the wrong shape (an
// array instead of an object).
TEST_F(StoreTest, UnreadableBuiltInFileIsSetAsideNeverSavedOver) {
    for (const char* broken : {"{not json", "[1, 2]"}) {
        SCOPED_TRACE(broken);
        // Empties the home directory between cases so the count of set-aside copies starts at zero
        // each time.
        for (auto& e : fs::directory_iterator(home_.path())) fs::remove(e.path());
        writeFile(home("data.json"), broken);
        Store store;
        auto messages = store.load();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with("My Connections: "));
        // The array parses as JSON, so its message names the file instead of giving the generic
        // parse message.
        if (std::string(broken) == "[1, 2]") {
            EXPECT_EQ(messages[0], "My Connections: data.json is not valid JSON.");
        }
        EXPECT_TRUE(store.doc("local").connections.empty());

        // Even after a save has written a new data.json, exactly one set-aside copy must exist,
        // and it must still hold the original broken bytes.
        store.persist(store.doc("local"));
        int setAside = 0;
        for (auto& e : fs::directory_iterator(home_.path()))
            if (e.path().filename().string().starts_with("data.json.unreadable-")) {
                ++setAside;
                EXPECT_EQ(readFile(e.path()), broken);
            }
        EXPECT_EQ(setAside, 1);
    }
}

// The issue's hostile member: arrays nested 90,000 deep, about 180 KB.
std::string deepArrays() { return std::string(90000, '[') + std::string(90000, ']'); }

// Every reader of JSON is tried in turn: the built-in file, the state file, plain and packaged
// workspaces, credential import and the side file of foreign workspaces.
TEST_F(StoreTest, DeeplyNestedJsonIsRefusedByEveryReaderWithItsUsualMessage) {
    const std::string parseError = "The data couldn't be read because it isn't in the correct format.";
    // The document has valid format and id members, so only its nesting depth can cause a refusal.
    const std::string deepDocument = R"({"format":"brivane","id":"w1","credentials":[],"junk":)" + deepArrays() + "}";

    // The built-in workspace: set aside with the parse message, never crashing every start.
    writeFile(home("data.json"), R"({"connections":[],"junk":)" + deepArrays() + "}");
    // The state file falls back to the legacy one.
    writeFile(home("native-state.json"), R"({"open":[],"recent":)" + deepArrays() + "}");
    // The legacy state file is intact, so a fallback to it shows up in store.recent.
    writeFile(home("state.json"), R"({"open":[],"recent":["/legacy"]})");
    Store store;
    // The whole load gives exactly one message; the deep state file adds none because the store
    // falls back to the legacy file.
    EXPECT_EQ(store.load(), std::vector<std::string>{"My Connections: " + parseError});
    // Setting the file aside moves it, so no data.json remains under that name.
    EXPECT_FALSE(fs::exists(home("data.json")));
    EXPECT_EQ(store.recent, std::vector<std::string>{"/legacy"});

    // Workspace files, plain and packaged, and credential import.
    writeFile(files_ / "deep.brivane", deepDocument);
    // The packaged form is a zip holding a mimetype entry and the same deep document.
    writeFile(files_ / "deep.brvz", Zip::archive({{"mimetype", "application/vnd.brivane.document", false},
                                                  {"document.json", deepDocument, true}}));
    for (const char* name : {"deep.brivane", "deep.brvz"}) {
        SCOPED_TRACE(name);
        try {
            store.openFile(files_ / name);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.what(), parseError);
        }
    }
    // Credential import reports the file as the wrong kind of file, not with the parse message.
    try {
        store.importCredentials(files_ / "deep.brivane");
        ADD_FAILURE() << "imported";
    } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "deep.brivane isn't a Brivane workspace (.brvz) or an .rtsz file with credentials.");
    }

    // The side file of foreign workspaces is ignored; the workspace still opens.
    writeFile(home("rtsz.json"), R"({"D":{"extras":)" + deepArrays() + "}}");
    // A minimal foreign workspace with one SSH connection; opening it also reads rtsz.json, whose
    // deep entry must be skipped without failing the open.
    writeFile(files_ / "w.rtsz",
              "<R><RoyalDocument><ID>D</ID></RoyalDocument><RoyalSSHConnection><ID>c</ID><URI>h</URI>"
              "</RoyalSSHConnection></R>");
    EXPECT_EQ(store.openFile(files_ / "w.rtsz")->connections.size(), 1u);
}

// The table pairs native-state.json with the legacy state.json, each either missing or holding
// given text.
TEST_F(StoreTest, StateFilesFollowTheirFallbackRules) {
    struct Case {
        const char* name;
        const char* native;  // nullptr: no file
        const char* legacy;
        std::vector<std::string> open, recent;
    };
    // native-state.json wins when it is an object; an array or broken text falls back to
    // state.json. A bad "open" list is dropped while "recent" from the same file is still used,
    // and when neither file is usable both lists stay empty.
    const Case cases[] = {
        {"native wins", R"({"open":[],"recent":["/a"]})", R"({"open":[],"recent":["/b"]})", {}, {"/a"}},
        {"native array falls back", "[1]", R"({"open":[],"recent":["/b"]})", {}, {"/b"}},
        {"broken native falls back", "{", R"({"open":[],"recent":["/b"]})", {}, {"/b"}},
        {"open not a list of texts", R"({"open":[1],"recent":["/r"]})", nullptr, {}, {"/r"}},
        {"neither usable", nullptr, "nope", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first so no case sees files left by the one before.
        fs::remove(home("native-state.json"));
        fs::remove(home("state.json"));
        if (c.native) writeFile(home("native-state.json"), c.native);
        if (c.legacy) writeFile(home("state.json"), c.legacy);
        Store store;
        // loadState is called on its own, without load, and reads only the two state files.
        store.loadState();
        EXPECT_EQ(store.openPaths, c.open);
        EXPECT_EQ(store.recent, c.recent);
    }
}

// load moves royal.json to rtsz.json only while rtsz.json is missing; once rtsz.json exists, a
// later royal.json is left alone and rtsz.json keeps its text.
TEST_F(StoreTest, LegacySideFileIsRenamedOnlyWhenTheNewOneIsMissing) {
    writeFile(home("royal.json"), "old");
    Store().load();
    EXPECT_FALSE(fs::exists(home("royal.json")));
    EXPECT_EQ(readFile(home("rtsz.json")), "old");

    writeFile(home("royal.json"), "older");
    Store().load();
    EXPECT_EQ(readFile(home("royal.json")), "older");
    EXPECT_EQ(readFile(home("rtsz.json")), "old");
}

// addRecent puts a path first, moves it there if already listed, and keeps at most ten. Adding /w0
// through /w10 leaves /w10 first and drops /w0; adding /w5 again moves it to the front, with /w10
// second.
TEST_F(StoreTest, RecentListIsNewestFirstWithoutDuplicatesAndAtMostTen) {
    Store store;
    int notified = 0;
    store.onRecentChange = [&] { ++notified; };
    for (int i = 0; i < 11; ++i) store.addRecent("/w" + std::to_string(i));
    store.addRecent("/w5");
    ASSERT_EQ(store.recent.size(), 10u);
    EXPECT_EQ(store.recent.front(), "/w5");
    EXPECT_EQ(store.recent[1], "/w10");
    EXPECT_EQ(std::count(store.recent.begin(), store.recent.end(), "/w5"), 1);
    EXPECT_EQ(std::find(store.recent.begin(), store.recent.end(), "/w0"), store.recent.end());
    // The callback runs once per call, 12 in all, including the call that only moved /w5.
    EXPECT_EQ(notified, 12);
}

TEST_F(StoreTest, CreatedWorkspacesReopenAtTheNextStartWithEveryMember) {
    std::string brvzId, plainId;
    {
        Store store;
        store.load();
        // A name without an extension gets .brvz, the packaged form, and its stem "Team" becomes
        // the workspace name.
        brvzId = store.createDocument(files_ / "Team", std::nullopt, false);
        plainId = store.createDocument(files_ / "plain.brivane", std::nullopt, false);
        DocState& team = store.doc(brvzId);
        EXPECT_EQ(team.info.name, "Team");
        EXPECT_EQ(*team.info.path, (files_ / "Team.brvz").string());
        Folder f;
        f.docId = brvzId;
        f.name = "Web";
        team.folders.push_back(f);
        Conn c;
        c.docId = brvzId;
        c.name = "web";
        c.host = "h";
        c.folderId = f.id;
        team.connections.push_back(c);
        store.persist(team);
        // Creating a workspace at a path that already exists throws, and the open list still holds
        // exactly the two workspaces created.
        EXPECT_THROW(store.createDocument(files_ / "Team.brvz", std::nullopt, false), StoreError);
        EXPECT_EQ(store.openPaths.size(), 2u);
        // The most recently created file is first in the recent list.
        EXPECT_EQ(store.recent.front(), (files_ / "plain.brivane").string());
    }
    // The plain file is written as JSON text, and the package passes unzip's integrity test.
    EXPECT_EQ(readFile(files_ / "plain.brivane").front(), '{');
    EXPECT_EQ(test::runCommand("unzip -tq '" + (files_ / "Team.brvz").string() + "' >/dev/null"), 0);

    // A new store opens both remembered files again, which makes three documents with the built-in
    // one.
    Store store;
    EXPECT_TRUE(store.load().empty());
    ASSERT_EQ(store.docs.size(), 3u);
    DocState& team = store.doc(brvzId);
    ASSERT_EQ(team.connections.size(), 1u);
    // The connection's folderId still points at the saved folder after the round trip.
    EXPECT_EQ(team.connections[0].folderId, team.folders.at(0).id);
    EXPECT_NO_THROW(store.doc(plainId));

    // Opening the same path again returns the open workspace; a copy elsewhere is refused.
    auto recentBefore = store.recent;
    // Opening a path that is already open returns the open workspace's id and leaves the recent
    // list as it was.
    EXPECT_EQ(store.openDocument(files_ / "Team.brvz").first, brvzId);
    EXPECT_EQ(store.recent, recentBefore);
    fs::copy_file(files_ / "Team.brvz", files_ / "Copy.brvz");
    try {
        // A copy at another path carries the same workspace id, so it is refused with a message
        // naming the path already open.
        store.openDocument(files_ / "Copy.brvz");
        ADD_FAILURE() << "opened a second copy";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "A copy of \u201cTeam\u201d is already open (" + (files_ / "Team.brvz").string() + ").");
    }

    // Closing removes the path from openPaths; the built-in workspace cannot be closed, and a
    // closed id is no longer found.
    store.closeDocument(brvzId);
    EXPECT_EQ(store.openPaths.size(), 1u);
    EXPECT_THROW(store.closeDocument("local"), StoreError);
    EXPECT_THROW(store.doc(brvzId), StoreError);
}

TEST_F(StoreTest, RememberedFileThatIsMissingGivesOneMessageAndStaysRemembered) {
    {
        Store store;
        store.load();
        store.createDocument(files_ / "a.brivane", std::nullopt, false);
        store.createDocument(files_ / "b.brivane", std::nullopt, false);
    }
    fs::remove(files_ / "a.brivane");
    Store store;
    // The missing file gives one message that starts with its file name; b.brivane still opens
    // (two documents counting the built-in one), and both paths stay in openPaths.
    auto messages = store.load();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("a.brivane: ")) << messages[0];
    EXPECT_EQ(store.docs.size(), 2u);
    EXPECT_EQ(store.openPaths.size(), 2u);
}

TEST_F(StoreTest, ChangesByAnotherProgramReloadOnceAndOwnSavesNever) {
    Store store;
    store.load();
    std::string id = store.createDocument(files_ / "watched.brivane", std::nullopt, false);
    int external = 0;
    store.onExternalChange = [&] { ++external; };

    // Our own save: the watcher fires but the modification time is the one we wrote.
    DocState& state = store.doc(id);
    state.info.name = "Still ours";
    store.persist(state);
    // Lets the main loop deliver the watcher's event for our own save; it must not count as an
    // external change.
    test::runMainLoopFor(std::chrono::milliseconds(1200));
    EXPECT_EQ(external, 0);

    // Two quick rewrites by another process: one reload, one notification.
    std::string text = readFile(files_ / "watched.brivane");
    std::string first = text, second = text;
    // The replacement names are 10 characters long, as is "Still ours", so each file differs from
    // the saved one only in that name.
    first.replace(first.find("Still ours"), 10, "Outside A!");
    second.replace(second.find("Still ours"), 10, "Outside B!");
    writeFile(files_ / "first", first);
    writeFile(files_ / "second", second);
    const std::string dir = files_.path().string();
    // A shell writes both versions 100 ms apart, so the changes come from another process; the
    // test expects them to end in a single reload.
    ASSERT_EQ(test::runCommand("cd '" + dir + "' && cat first > watched.brivane && sleep 0.1 && cat second > watched.brivane"), 0);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return external > 0; }, std::chrono::seconds(5)));
    test::runMainLoopFor(std::chrono::milliseconds(1200));
    EXPECT_EQ(external, 1);
    // The reloaded state is the later of the two writes.
    EXPECT_EQ(store.doc(id).info.name, "Outside B!");

    // A deleted file changes nothing.
    fs::remove(files_ / "watched.brivane");
    test::runMainLoopFor(std::chrono::milliseconds(1200));
    EXPECT_EQ(external, 1);
}

}  // namespace
}  // namespace brivane
