// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/records/StoreError.h"
#include "core/rtsz/RtszFile.h"
#include "support/StoreFixture.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::readFile;

// Tests of how the store opens and saves rtsz workspaces: the one-time backup beside the file,
// permission bits, objects without ids, settings kept in the rtsz.json side file, moves between
// workspaces and secrets kept out of the file.
class StoreRtszTest : public test::StoreFixture {
protected:
    // Copies the shared plain.rtsz sample into the test's files directory under the given name, so
    // each test edits its own copy; copy_file with default options throws if the target already
    // exists, so each name can be used once per test.
    fs::path copyFixture(const std::string& name) {
        fs::path target = files_ / name;
        fs::copy_file(fs::path(BRIVANE_SOURCE_DIR) / "tests/data/rtsz/plain.rtsz", target);
        return target;
    }
};

// The first save writes path plus ".brivane-backup" holding the file's bytes from before opening,
// and the rewritten file keeps mode 0640; a second save leaves that backup alone while the new
// name still reaches the file.
TEST_F(StoreRtszTest, FirstSaveLeavesAByteIdenticalBackupAndKeepsTheFileMode) {
    fs::path path = copyFixture("team.rtsz");
    ::chmod(path.c_str(), 0640);
    // Read before openDocument, so the backup is compared with the bytes on disk before the store
    // touched the file.
    const std::string original = readFile(path);
    auto [id, needsUnlock] = store_.openDocument(path);
    EXPECT_FALSE(needsUnlock);
    DocState& d = store_.doc(id);
    // ASSERT rather than EXPECT because front() on an empty vector would be undefined.
    ASSERT_FALSE(d.connections.empty());
    Conn c = d.connections.front();
    c.name = "renamed once";
    store_.saveConnection(c, std::nullopt, std::nullopt);
    fs::path backup = path;
    backup += ".brivane-backup";
    EXPECT_EQ(readFile(backup), original);
    // Zero-initialised so nothing is left unset; masking with 07777 keeps the permission, setuid,
    // setgid and sticky bits and drops the file-type bits, so 0640 compares exactly.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    c.name = "renamed twice";
    store_.saveConnection(c, std::nullopt, std::nullopt);
    EXPECT_EQ(readFile(backup), original);  // once per run
    EXPECT_NE(readFile(path).find("renamed twice"), std::string::npos);
}

// When the backup cannot be written, the save throws StoreError and neither the older backup nor
// the document changes.
TEST_F(StoreRtszTest, AFailedBackupStopsTheSaveAndKeepsTheOldBackup) {
    fs::path path = copyFixture("team.rtsz");
    fs::path backup = path;
    backup += ".brivane-backup";
    test::writeFile(backup, "older backup");
    auto [id, needsUnlock] = store_.openDocument(path);
    (void)needsUnlock;
    // Captured after opening, so the check below shows that the failed save wrote nothing to the
    // document.
    const std::string before = readFile(path);
    // Puts a non-empty directory at the temporary name this test expects the backup to be written
    // through (dot, file name, ".brivane-backup.", process id, ".tmp"); the child x keeps it from
    // being removed as an empty directory, so the backup write fails.
    fs::create_directories(files_ / (".team.rtsz.brivane-backup." + std::to_string(::getpid()) + ".tmp") / "x");
    Conn c = store_.doc(id).connections.front();
    c.name = "not yet";
    EXPECT_THROW(store_.saveConnection(c, std::nullopt, std::nullopt), StoreError);
    EXPECT_EQ(readFile(backup), "older backup");
    EXPECT_EQ(readFile(path), before);
}

// A symlink at the backup path is replaced by a regular file holding the original bytes; the file
// it pointed at, precious.txt, keeps its text.
TEST_F(StoreRtszTest, ALinkWhereTheBackupGoesIsReplacedNotFollowed) {
    fs::path path = copyFixture("team.rtsz");
    test::writeFile(files_ / "precious.txt", "precious");
    fs::path backup = path;
    backup += ".brivane-backup";
    fs::create_symlink(files_ / "precious.txt", backup);
    auto [id, needsUnlock] = store_.openDocument(path);
    (void)needsUnlock;
    const std::string original = readFile(path);
    // persist saves the workspace with no edits, which is enough to make the first backup.
    store_.persist(store_.doc(id));
    EXPECT_EQ(readFile(files_ / "precious.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(readFile(backup), original);
}

TEST_F(StoreRtszTest, AWorkspaceWhoseObjectsHadNoIdsStaysEditableAfterAReload) {
    std::string text = readFile(fs::path(BRIVANE_SOURCE_DIR) / "tests/data/rtsz/plain.rtsz");
    // No ids on the workspace object or on the first connection of the file.
    text.erase(text.find("    <ID>6f1c2a40-0000-4000-8000-000000000001</ID>\n"), 50);
    // Finds the first connection whose next line is an ID; the search starts after that tag so the
    // workspace ID removed above cannot match.
    auto firstConnection = text.find("Connection>\n    <ID>");
    ASSERT_NE(firstConnection, std::string::npos);
    auto idStart = text.find("    <ID>", firstConnection);
    // The length runs from the line's start to just past its newline, so the whole indented ID
    // line goes.
    text.erase(idStart, text.find('\n', idStart) + 1 - idStart);
    test::writeFile(files_ / "noids.rtsz", text);

    auto [id, needsUnlock] = store_.openDocument(files_ / "noids.rtsz");
    (void)needsUnlock;
    // A copy by value, so it still holds the ids from the first read after the store reloads the
    // workspace.
    const std::vector<Conn> before = store_.doc(id).connections;
    // Saving a library credential reads every foreign workspace again.
    store_.saveCredential(newCred("local", "lib", "u"), std::nullopt, std::nullopt);
    const DocState& after = store_.doc(id);
    // Ids given to objects that had none must be the same after the reload, and each connection
    // must still name this workspace as its docId.
    ASSERT_EQ(after.connections.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after.connections[i].id, before[i].id);
        EXPECT_EQ(after.connections[i].docId, id);
    }
    // Saving an edit must find the connection by that id again instead of throwing.
    Conn edited = after.connections.front();
    edited.name = "edited";
    EXPECT_NO_THROW(store_.saveConnection(edited, std::nullopt, std::nullopt));
}

// Settings the rtsz file cannot hold (RDP fullscreen and client, SSH password login) go into
// rtsz.json under the workspace id, "extras" and the connection id, are read again by a new Store,
// and vanish once reset to their defaults.
TEST_F(StoreRtszTest, SettingsTheFormatCannotHoldSurviveARestartInTheSideFile) {
    fs::path path = copyFixture("team.rtsz");
    std::string id, rdpId, sshId;
    {
        auto [docId, needsUnlock] = store_.openDocument(path);
        (void)needsUnlock;
        id = docId;
        // Each c is a copy, so edits stay local until saveConnection hands them to the store.
        for (auto c : store_.doc(id).connections) {
            if (c.proto == Proto::rdp && rdpId.empty()) {
                rdpId = c.id;
                c.rdpFullscreen = true;
                c.rdpClient = RdpClient::freerdp;
                store_.saveConnection(c, std::nullopt, std::nullopt);
            } else if (isSshLike(c.proto) && !c.keyPath && !c.credentialId && sshId.empty()) {
                sshId = c.id;
                c.authMethod = AuthMethod::password;
                store_.saveConnection(c, std::nullopt, std::nullopt);
            }
        }
    }
    ASSERT_FALSE(rdpId.empty());
    ASSERT_FALSE(sshId.empty());
    // The client name must not reach the rtsz file; it is found only in the side file.
    EXPECT_EQ(readFile(path).find("freerdp"), std::string::npos);
    json side = json::parse(readFile(home_ / "rtsz.json"));
    EXPECT_EQ(side[id]["extras"][rdpId]["rdpClient"], "freerdp");

    // A new Store calling load() must read the side file back, as after a restart.
    Store restarted;
    restarted.load();
    const DocState& d = restarted.doc(id);
    for (const auto& c : d.connections) {
        if (c.id == rdpId) {
            EXPECT_TRUE(c.rdpFullscreen);
            EXPECT_EQ(c.rdpClient, RdpClient::freerdp);
        }
        if (c.id == sshId) {
            EXPECT_EQ(c.authMethod, AuthMethod::password);
        }
    }

    // Back at the defaults, the entries disappear.
    for (auto c : restarted.doc(id).connections) {
        if (c.id == rdpId) {
            c.rdpFullscreen = false;
            c.rdpClient = RdpClient::embedded;
            restarted.saveConnection(c, std::nullopt, std::nullopt);
        }
        if (c.id == sshId) {
            c.authMethod = AuthMethod::agent;
            restarted.saveConnection(c, std::nullopt, std::nullopt);
        }
    }
    side = json::parse(readFile(home_ / "rtsz.json"));
    // With every value back at its default the extras object for this workspace is empty.
    EXPECT_TRUE(side[id]["extras"].empty());
}

// Moving a connection to "local" and back leaves one object with its ID in the file; after the
// delete, reopening the file no longer lists the connection.
TEST_F(StoreRtszTest, AConnectionMovedAwayAndBackIsOneObjectAndStaysDeleted) {
    fs::path path = copyFixture("team.rtsz");
    const std::string id = store_.openDocument(path).first;
    Conn c = store_.doc(id).connections.front();
    const std::string connId = c.id;
    c.docId = "local";
    store_.saveConnection(c, std::nullopt, std::nullopt);
    c.docId = id;
    store_.saveConnection(c, std::nullopt, std::nullopt);
    ASSERT_TRUE(findConn(id, connId));
    store_.deleteConnection(connId);

    // Counted after the delete: exactly one object carries the ID, not two left by the round trip.
    const RtszFile file = RtszFile::parse(readFile(path));
    EXPECT_EQ(std::count_if(file.objects.begin(), file.objects.end(),
                            [&](const RObject& o) { return o.get("ID") == connId; }),
              1);
    store_.closeDocument(id);
    const std::string reopened = store_.openDocument(path).first;
    EXPECT_FALSE(findConn(reopened, connId));
}

// A connection saved once with key login and then with password login, still holding its key path,
// must load as password login after a restart.
TEST_F(StoreRtszTest, AnSshLoginSwitchedFromKeyToPasswordStaysPasswordAfterARestart) {
    fs::path path = copyFixture("team.rtsz");
    std::string id;
    std::vector<std::string> switched;
    {
        id = store_.openDocument(path).first;
        for (auto c : store_.doc(id).connections) {
            // Skips connections that are not SSH-like or that use a credential.
            if (!isSshLike(c.proto) || c.credentialId) continue;
            // The editor keeps the key path it no longer uses.
            c.keyPath = "/home/j/.ssh/id_ed25519";
            c.authMethod = AuthMethod::key;
            store_.saveConnection(c, std::nullopt, std::nullopt);
            c.authMethod = AuthMethod::password;
            store_.saveConnection(c, std::nullopt, std::nullopt);
            switched.push_back(c.id);
        }
    }
    ASSERT_FALSE(switched.empty());
    Store restarted;
    restarted.load();
    for (const auto& connId : switched) {
        SCOPED_TRACE(connId);
        // A pointer into restarted's vector, read only while nothing else changes that vector.
        const Conn* c = nullptr;
        for (const auto& x : restarted.doc(id).connections)
            if (x.id == connId) c = &x;
        ASSERT_TRUE(c);
        EXPECT_EQ(c->authMethod, AuthMethod::password);
    }
}

// A workspace created at a .rtsz path with no password is in rtsz format, keeps its connection
// secret out of the file, gets no backup, and after a rename to .rts reopens unlocked under the
// same id with its secret.
TEST_F(StoreRtszTest, CreatedRtszWorkspaceIsReadByTheForeignReaderAndKeepsSecretsInTheVault) {
    std::string id = store_.createDocument(files_ / "new.rtsz", std::nullopt, false);
    EXPECT_EQ(store_.doc(id).info.format, DocFormat::rtsz);
    Conn c = newConn(id, "box");
    store_.saveConnection(c, std::string("rtsz-secret"), std::nullopt);
    // The secret passed to saveConnection must not appear anywhere in the file text.
    EXPECT_EQ(readFile(files_ / "new.rtsz").find("rtsz-secret"), std::string::npos);
    fs::path backup = files_ / "new.rtsz";
    backup += ".brivane-backup";
    EXPECT_FALSE(fs::exists(backup));  // created here: nothing to back up
    store_.closeDocument(id);
    fs::rename(files_ / "new.rtsz", files_ / "renamed.rts");
    auto [again, needsUnlock] = store_.openDocument(files_ / "renamed.rts");
    // The id must match the one from creation, so it does not depend on the file name or
    // extension.
    EXPECT_EQ(again, id);
    EXPECT_FALSE(needsUnlock);
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "rtsz-secret");
}

}  // namespace
}  // namespace brivane
