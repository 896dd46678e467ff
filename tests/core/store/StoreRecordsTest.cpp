// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "core/records/StoreError.h"
#include "support/StoreFixture.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::readFile;

// Each test starts with two open plain workspaces, a and b, at .brivane paths next to the built-in
// one.
class StoreRecordsTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        a_ = store_.createDocument(files_ / "a.brivane", std::nullopt, false);
        b_ = store_.createDocument(files_ / "b.brivane", std::nullopt, false);
    }
    // Parses a workspace file as written on disk, to check what was actually saved.
    json fileOf(const std::string& name) { return json::parse(readFile(files_ / name)); }
    std::string a_, b_;
};

// The same refusals are checked in three kinds of workspace: the built-in one (data.json), a
// .brivane file and an .rtsz file. In each, neither the record count nor the file's bytes may
// change.
TEST_F(StoreRecordsTest, TextThatIsNotUtf8IsRefusedAndRecordAndFileStayAsTheyWere) {
    const std::string rtsz = store_.createDocument(files_ / "c.rtsz", std::nullopt, false);
    const std::string latin1 = "/home/j/cl\xe9.pem";
    struct Case {
        const char* name;
        std::function<void(const std::string& docId)> save;
        const char* message;
    };
    const Case cases[] = {
        {"a connection's key path",
         [&](const std::string& docId) {
             Conn c = newConn(docId, "web");
             c.keyPath = latin1;
             store_.saveConnection(c, std::nullopt, std::nullopt);
         },
         "\u201cweb\u201d couldn't be saved because its key path isn't valid UTF-8 text. Change it and try again."},
        {"a connection's name",
         [&](const std::string& docId) { store_.saveConnection(newConn(docId, "caf\xe9"), std::nullopt, std::nullopt); },
         "\u201ccaf\uFFFD\u201d couldn't be saved because its name isn't valid UTF-8 text. Change it and try again."},
        {"a credential's user name",
         [&](const std::string& docId) { store_.saveCredential(newCred(docId, "ops", "j\xf6rg"), std::nullopt, std::nullopt); },
         "\u201cops\u201d couldn't be saved because its user name isn't valid UTF-8 text. Change it and try again."},
        {"a folder's name",
         [&](const std::string& docId) {
             Folder f;
             f.docId = docId;
             f.name = "\xff";
             store_.saveFolder(f);
         },
         "\u201c\uFFFD\u201d couldn't be saved because its name isn't valid UTF-8 text. Change it and try again."},
    };
    const struct {
        std::string docId;
        fs::path file;
    } workspaces[] = {{"local", home_ / "data.json"}, {a_, files_ / "a.brivane"}, {rtsz, files_ / "c.rtsz"}};
    for (const auto& w : workspaces) {
        // Something saved already, so there is a file to keep.
        Conn kept = newConn(w.docId, "kept");
        store_.saveConnection(kept, std::nullopt, std::nullopt);
        for (const auto& c : cases) {
            SCOPED_TRACE(w.docId + ": " + c.name);
            const std::string before = readFile(w.file);
            const DocState& doc = store_.doc(w.docId);
            // Counts every kind of record, to show that the failed save added none.
            const auto records = doc.connections.size() + doc.credentials.size() + doc.folders.size();
            try {
                c.save(w.docId);
                ADD_FAILURE() << "saved";
            } catch (const StoreError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_EQ(doc.connections.size() + doc.credentials.size() + doc.folders.size(), records);
            EXPECT_EQ(readFile(w.file), before);
        }
        // A change to a saved record is refused the same way and leaves it as it was.
        Conn changed = kept;
        changed.keyPath = latin1;
        EXPECT_THROW(store_.saveConnection(changed, std::nullopt, std::nullopt), StoreError);
        EXPECT_FALSE(findConn(w.docId, kept.id)->keyPath.has_value());
    }
    // Everything saved reads back at the next start.
    Store next;
    // load() returns an empty list when nothing failed. The four workspaces are the built-in one,
    // a, b and the .rtsz file.
    EXPECT_TRUE(next.load().empty());
    EXPECT_EQ(next.docs.size(), 4u);
}

TEST_F(StoreRecordsTest, WorkspacesAtPathsThatAreNotUtf8AreNamedWithValidTextAndReadBack) {
    // The byte after "caf" is not valid UTF-8 on its own. The workspace name shows U+FFFD in its
    // place, while the file keeps its real path.
    const fs::path path = files_ / "caf\xe9.brivane";
    const std::string id = store_.createDocument(path, std::nullopt, false);
    EXPECT_EQ(store_.doc(id).info.name, "caf\uFFFD");
    store_.saveConnection(newConn(id, "web"), std::nullopt, std::nullopt);
    Store next;
    EXPECT_TRUE(next.load().empty());
    // Reopening by the same path finds the saved connection.
    const DocPtr reopened = next.openFile(path);
    EXPECT_EQ(reopened->info.name, "caf\uFFFD");
    EXPECT_EQ(reopened->connections.size(), 1u);
    // The path itself cannot be written into the state file; the other remembered ones still are.
    EXPECT_EQ(json::parse(readFile(home_ / "native-state.json"))["open"].size(), 2u);
}

TEST_F(StoreRecordsTest, SecretsFollowTheAbsentEmptyOrTextRule) {
    Conn c = newConn(a_, "web");
    store_.saveConnection(c, std::string("pw1"), std::string("phrase"));
    struct Step {
        std::optional<std::string> password;
        std::optional<std::string> expected;
    };
    // Absent keeps "pw1", text replaces it with "pw2", and an empty string removes the secret
    // altogether.
    const Step steps[] = {{std::nullopt, "pw1"}, {std::string("pw2"), "pw2"}, {std::string(""), std::nullopt}};
    for (const auto& s : steps) {
        store_.saveConnection(c, s.password, std::nullopt);
        EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), s.expected);
    }
    // The passphrase was passed as absent in every step, so it keeps its first value.
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::passphrase), "phrase");
}

// Moving to b copies the fields of a credential that only exists in a into the connection: user
// name, key auth (because the credential has a key path) and key path. The link and the folder are
// dropped, the secrets move, and the old vault entry "<docId>/<id>/password" goes. A link to a
// library credential is kept.
TEST_F(StoreRecordsTest, MovingAConnectionCarriesItsSecretsAndResolvesForeignCredentialLinks) {
    Folder f;
    f.docId = a_;
    f.name = "Web";
    store_.saveFolder(f);
    Cred ops = newCred(a_, "ops", "opsuser");
    ops.keyPath = "/keys/ops";
    store_.saveCredential(ops, std::nullopt, std::nullopt);
    Cred lib = newCred("local", "lib", "libuser");
    store_.saveCredential(lib, std::nullopt, std::nullopt);

    Conn viaOps = newConn(a_, "via-ops");
    viaOps.folderId = f.id;
    viaOps.credentialId = ops.id;
    store_.saveConnection(viaOps, std::string("pw"), std::string("pp"));
    Conn viaLib = newConn(a_, "via-lib");
    viaLib.credentialId = lib.id;
    store_.saveConnection(viaLib, std::nullopt, std::nullopt);

    viaOps.docId = b_;
    store_.saveConnection(viaOps, std::nullopt, std::nullopt);
    viaLib.docId = b_;
    store_.saveConnection(viaLib, std::nullopt, std::nullopt);

    EXPECT_TRUE(store_.doc(a_).connections.empty());
    EXPECT_EQ(fileOf("a.brivane")["connections"].size(), 0u);
    const Conn* moved = findConn(b_, viaOps.id);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->credentialId);
    EXPECT_EQ(moved->username, "opsuser");
    EXPECT_EQ(moved->authMethod, AuthMethod::key);
    EXPECT_EQ(moved->keyPath, "/keys/ops");
    EXPECT_FALSE(moved->folderId);  // no such folder in the target
    EXPECT_EQ(store_.secretForConnection(viaOps.id, SecretKind::password), "pw");
    EXPECT_EQ(store_.secretForConnection(viaOps.id, SecretKind::passphrase), "pp");
    EXPECT_FALSE(Vault::has(a_ + "/" + viaOps.id + "/password"));
    EXPECT_EQ(findConn(b_, viaLib.id)->credentialId, lib.id);  // library links stay
}

TEST_F(StoreRecordsTest, AMoveThatCannotSucceedLeavesTheConnectionAndItsSecretsInPlace) {
    // Closing and reopening a workspace that has a password leaves it locked, so it cannot take
    // the connection.
    std::string locked = store_.createDocument(files_ / "locked.brivane", std::string("pw"), false);
    store_.closeDocument(locked);
    store_.openDocument(files_ / "locked.brivane");
    Conn c = newConn(a_, "web");
    store_.saveConnection(c, std::string("keep-me"), std::nullopt);

    c.docId = locked;
    EXPECT_THROW(store_.saveConnection(c, std::nullopt, std::nullopt), StoreError);
    EXPECT_TRUE(findConn(a_, c.id));
    EXPECT_TRUE(store_.doc(locked).connections.empty());
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "keep-me");

    // A target that cannot be written: the source keeps everything.
    fs::create_directories(files_ / (".b.brivane." + std::to_string(::getpid()) + ".tmp") / "x");
    c.docId = b_;
    EXPECT_THROW(store_.saveConnection(c, std::nullopt, std::nullopt), StoreError);
    EXPECT_TRUE(findConn(a_, c.id));
    EXPECT_FALSE(findConn(b_, c.id));
    // a's file still lists the connection: the source is only written after the target has
    // succeeded.
    EXPECT_EQ(fileOf("a.brivane")["connections"].size(), 1u);
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "keep-me");
}

TEST_F(StoreRecordsTest, DeletingByAnIdThatLivesInTheListItselfDropsTheRightSecrets) {
    Conn first = newConn(a_, "first");
    store_.saveConnection(first, std::string("pw-first"), std::nullopt);
    Conn second = newConn(a_, "second");
    store_.saveConnection(second, std::string("pw-second"), std::nullopt);
    // The id passed is the front element's own id member, so the store must not rely on it after
    // removing that element. The check shows that only the first connection's secret is dropped.
    store_.deleteConnection(store_.doc(a_).connections.front().id);
    EXPECT_FALSE(Vault::has(a_ + "/" + first.id + "/password"));
    EXPECT_EQ(store_.secretForConnection(second.id, SecretKind::password), "pw-second");
    // Saving the remaining connection again replaces it in place, with no duplicate added.
    store_.saveConnection(store_.doc(a_).connections.front(), std::nullopt, std::nullopt);
    EXPECT_EQ(store_.doc(a_).connections.size(), 1u);
}

TEST_F(StoreRecordsTest, RecordsStayInTheirWorkspaceWhereTheyMust) {
    Cred cred = newCred(a_, "ops", "ops");
    store_.saveCredential(cred, std::nullopt, std::nullopt);
    cred.docId = b_;
    try {
        store_.saveCredential(cred, std::nullopt, std::nullopt);
        ADD_FAILURE();
    } catch (const StoreError& e) {
        // A credential cannot change workspace, because connections there refer to it.
        EXPECT_STREQ(e.what(), "Credentials stay in their workspace (connections there use them).");
    }
    Folder f;
    f.docId = a_;
    store_.saveFolder(f);
    f.docId = b_;
    try {
        store_.saveFolder(f);
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "Folders can only be moved within the same workspace.");
    }
    Conn c = newConn("gone", "x");
    try {
        store_.saveConnection(c, std::nullopt, std::nullopt);
        ADD_FAILURE();
    } catch (const StoreError& e) {
        // Saving to a workspace id that is not open is refused with its own message.
        EXPECT_STREQ(e.what(), "That workspace isn't open.");
    }
    // Library credentials keep no folder.
    Folder lf;
    lf.docId = "local";
    store_.saveFolder(lf);
    Cred libCred = newCred("local", "lib", "u");
    libCred.folderId = lf.id;
    store_.saveCredential(libCred, std::nullopt, std::nullopt);
    // A folder id given to a credential in the built-in workspace is dropped on save.
    EXPECT_FALSE(store_.applicationCredentials().at(0).folderId);
}

// top > mid > sub, with a connection and a credential inside mid.
TEST_F(StoreRecordsTest, DeletingAFolderMovesItsContentsUpOneLevel) {
    Folder top, mid, sub;
    top.docId = mid.docId = sub.docId = a_;
    store_.saveFolder(top);
    mid.parentId = top.id;
    store_.saveFolder(mid);
    sub.parentId = mid.id;
    store_.saveFolder(sub);
    Conn c = newConn(a_, "in-mid");
    c.folderId = mid.id;
    store_.saveConnection(c, std::nullopt, std::nullopt);
    Cred k = newCred(a_, "k", "u");
    k.folderId = mid.id;
    store_.saveCredential(k, std::nullopt, std::nullopt);

    store_.deleteFolder(mid.id);
    DocState& d = store_.doc(a_);
    // After mid is deleted, the folders are top and sub, and sub now hangs under top.
    EXPECT_EQ(d.folders.size(), 2u);
    EXPECT_EQ(d.folders[1].parentId, top.id);
    EXPECT_EQ(d.connections[0].folderId, top.id);
    EXPECT_EQ(d.credentials[0].folderId, top.id);
    store_.deleteFolder(top.id);
    // Deleting a top-level folder leaves its contents with no folder at all.
    EXPECT_FALSE(store_.doc(a_).connections[0].folderId);
    // Deleting an unknown folder id is not an error.
    EXPECT_NO_THROW(store_.deleteFolder("no-such-id"));
}

TEST_F(StoreRecordsTest, DeletingALibraryCredentialDetachesItEverywhere) {
    Cred lib = newCred("local", "lib", "libuser");
    lib.keyPath = "/keys/lib";
    store_.saveCredential(lib, std::string("lib-pw"), std::nullopt);
    Conn inA = newConn(a_, "a");
    inA.credentialId = lib.id;
    store_.saveConnection(inA, std::nullopt, std::nullopt);
    Conn inB = newConn(b_, "b");
    inB.credentialId = lib.id;
    store_.saveConnection(inB, std::nullopt, std::nullopt);

    // Every connection that used the library credential, in both a and b, gets the credential's
    // user name, key auth and key path. Its credentialId is removed from memory and from the file,
    // and the credential's vault secret is removed too.
    store_.deleteCredential(lib.id);
    for (const auto& [doc, id, file] : {std::tuple{a_, inA.id, "a.brivane"}, std::tuple{b_, inB.id, "b.brivane"}}) {
        const Conn* c = findConn(doc, id);
        EXPECT_FALSE(c->credentialId);
        EXPECT_EQ(c->username, "libuser");
        EXPECT_EQ(c->authMethod, AuthMethod::key);
        EXPECT_EQ(c->keyPath, "/keys/lib");
        EXPECT_FALSE(fileOf(file)["connections"][0].contains("credentialId"));
    }
    EXPECT_TRUE(store_.applicationCredentials().empty());
    EXPECT_FALSE(Vault::has("local/" + lib.id + "/password"));
}

TEST_F(StoreRecordsTest, DuplicateKeepsEveryFieldAndSecretUnderANewId) {
    Conn c = newConn(a_, "web");
    c.notes = "n";
    c.favorite = true;
    store_.saveConnection(c, std::string("pw"), std::string("pp"));
    std::string copy = store_.duplicateConnection(c.id);
    ASSERT_NE(copy, c.id);
    const Conn* dup = findConn(a_, copy);
    ASSERT_TRUE(dup);
    // The copy's name is the original's with " copy" appended.
    EXPECT_EQ(dup->name, "web copy");
    EXPECT_EQ(dup->notes, "n");
    EXPECT_TRUE(dup->favorite);
    EXPECT_EQ(store_.secretForConnection(copy, SecretKind::password), "pw");
    EXPECT_EQ(store_.secretForConnection(copy, SecretKind::passphrase), "pp");
    EXPECT_EQ(fileOf("a.brivane")["connections"].size(), 2u);
    // An unknown id is returned as it was given, and no error is thrown.
    EXPECT_EQ(store_.duplicateConnection("nope"), "nope");
}

TEST_F(StoreRecordsTest, CopyingALibraryCredentialRepointsTheTargetsConnections) {
    Cred lib = newCred("local", "lib", "libuser");
    store_.saveCredential(lib, std::string("lib-pw"), std::nullopt);
    Conn c = newConn(a_, "uses-lib");
    c.credentialId = lib.id;
    store_.saveConnection(c, std::nullopt, std::nullopt);
    // Copying a library credential into a re-points a's connections that used it to the copy. The
    // file records the new id, and the copy has the same secret.
    std::string copy = store_.copyCredential(lib.id, a_);
    EXPECT_EQ(findConn(a_, c.id)->credentialId, copy);
    EXPECT_EQ(store_.secretForCredential(copy, SecretKind::password), "lib-pw");
    EXPECT_NE(readFile(files_ / "a.brivane").find("\"credentialId\" : \"" + copy + "\""), std::string::npos);

    // From another workspace nothing is re-pointed, and the copy sits at the top level.
    Cred own = newCred(a_, "own", "u");
    Folder f;
    f.docId = a_;
    store_.saveFolder(f);
    own.folderId = f.id;
    own.favorite = true;
    store_.saveCredential(own, std::nullopt, std::nullopt);
    Conn usesOwn = newConn(b_, "b");
    store_.saveConnection(usesOwn, std::nullopt, std::nullopt);
    std::string second = store_.copyCredential(own.id, b_);
    const Cred& copied = store_.doc(b_).credentials.back();
    EXPECT_EQ(copied.id, second);
    // A credential copied from another workspace keeps neither its folder nor the favorite mark,
    // and b's connections are not re-pointed.
    EXPECT_FALSE(copied.folderId);
    EXPECT_FALSE(copied.favorite);
    EXPECT_THROW(store_.copyCredential("gone", b_), StoreError);
}

TEST_F(StoreRecordsTest, ImportingCredentialsAddsEachOnceAndRefusesOtherFiles) {
    // Another workspace file with two credentials and their (vault) secrets.
    {
        std::string other = store_.createDocument(files_ / "other.brvz", std::nullopt, false);
        Cred one = newCred(other, "one", "u1");
        store_.saveCredential(one, std::string("p1"), std::nullopt);
        Cred two = newCred(other, "two", "u2");
        store_.saveCredential(two, std::nullopt, std::nullopt);
        store_.closeDocument(other);
    }
    // The second import of the same file adds nothing. The secret travels with the imported
    // credential, and both credentials are written to data.json.
    EXPECT_EQ(store_.importCredentials(files_ / "other.brvz"), 2);
    EXPECT_EQ(store_.importCredentials(files_ / "other.brvz"), 0);
    ASSERT_EQ(store_.applicationCredentials().size(), 2u);
    EXPECT_EQ(store_.secretForCredential(store_.applicationCredentials()[0].id, SecretKind::password), "p1");
    EXPECT_EQ(json::parse(readFile(home_ / "data.json"))["credentials"].size(), 2u);

    test::writeFile(files_ / "notes.txt", "hello");
    try {
        store_.importCredentials(files_ / "notes.txt");
        ADD_FAILURE();
    } catch (const StoreError& e) {
        // The file is refused by its kind before anything is imported. A missing workspace file
        // gets a "Couldn't read" message instead.
        EXPECT_STREQ(e.what(), "notes.txt isn't a Brivane workspace (.brvz) or an .rtsz file with credentials.");
    }
    try {
        store_.importCredentials(files_ / "missing.brvz");
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "Couldn't read missing.brvz.");
    }
}

TEST_F(StoreRecordsTest, AFailedImportLeavesNoUnsavedCredentialInMemory) {
    {
        std::string other = store_.createDocument(files_ / "other.brivane", std::nullopt, false);
        store_.saveCredential(newCred(other, "one", "u1"), std::string("p1"), std::nullopt);
        store_.closeDocument(other);
    }
    // Blocking data.json's temporary name makes saving the imported credentials fail.
    fs::create_directories(home_ / (".data.json." + std::to_string(::getpid()) + ".tmp") / "x");
    EXPECT_THROW(store_.importCredentials(files_ / "other.brivane"), StoreError);
    // A failed import must leave no imported credential in memory that isn't on disk.
    EXPECT_TRUE(store_.applicationCredentials().empty());
}

TEST_F(StoreRecordsTest, SavingTheBuiltInWorkspaceAsAFileMakesAnIndependentCopy) {
    Folder f;
    f.docId = "local";
    store_.saveFolder(f);
    Cred lib = newCred("local", "lib", "u");
    store_.saveCredential(lib, std::string("lib-pw"), std::nullopt);
    Conn c = newConn("local", "web");
    c.folderId = f.id;
    c.credentialId = lib.id;
    store_.saveConnection(c, std::string("conn-pw"), std::nullopt);
    store_.setKnownHost("rdp:[h]:3389", "aa");

    // Save As of the built-in workspace creates a new workspace with new ids. ".brvz" is added to
    // the path, and folder and credential links are remapped to the copies.
    std::string copyId = store_.saveDocumentAs("local", files_ / "Export");
    ASSERT_NE(copyId, "local");
    DocState& copy = store_.doc(copyId);
    EXPECT_EQ(copy.info.name, "Export");
    EXPECT_EQ(*copy.info.path, (files_ / "Export.brvz").string());
    ASSERT_EQ(copy.connections.size(), 1u);
    const Conn& cc = copy.connections[0];
    EXPECT_NE(cc.id, c.id);
    EXPECT_EQ(cc.folderId, copy.folders.at(0).id);
    EXPECT_NE(cc.folderId, f.id);
    EXPECT_EQ(cc.credentialId, copy.credentials.at(0).id);
    // The copied credential's secret is what the connection reads, not the connection's own
    // "conn-pw".
    EXPECT_EQ(store_.secretForConnection(cc.id, SecretKind::password), "lib-pw");  // through the copied credential
    EXPECT_EQ(store_.secretForCredential(copy.credentials[0].id, SecretKind::password), "lib-pw");
    // Known hosts stay with the built-in workspace and are not copied.
    EXPECT_FALSE(copy.extra.contains("knownHosts"));

    // Editing the copy leaves the built-in workspace alone.
    store_.deleteConnection(cc.id);
    EXPECT_EQ(store_.doc("local").connections.size(), 1u);
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "lib-pw");
    EXPECT_EQ(store_.knownHost("rdp:[h]:3389"), "aa");
    EXPECT_FALSE(store_.knownHost("rdp:[x]:1"));

    // The same as a foreign file: the records land in it, the secrets in the vault.
    std::string foreignId = store_.saveDocumentAs("local", files_ / "Library.rtsz");
    DocState& foreign = store_.doc(foreignId);
    EXPECT_EQ(foreign.info.format, DocFormat::rtsz);
    ASSERT_EQ(foreign.connections.size(), 1u);
    EXPECT_EQ(store_.secretForConnection(foreign.connections[0].id, SecretKind::password), "lib-pw");
    store_.closeDocument(foreignId);
    auto [reopened, needsUnlock] = store_.openDocument(files_ / "Library.rtsz");
    EXPECT_EQ(reopened, foreignId);
    EXPECT_FALSE(needsUnlock);
    ASSERT_EQ(store_.doc(reopened).connections.size(), 1u);
    EXPECT_EQ(store_.doc(reopened).connections[0].name, "web");
    EXPECT_EQ(readFile(files_ / "Library.rtsz").find("lib-pw"), std::string::npos);
}

TEST_F(StoreRecordsTest, SaveAsMovesAFileWorkspaceAndRefusesAnOpenPath) {
    Conn c = newConn(a_, "web");
    store_.saveConnection(c, std::string("pw"), std::nullopt);
    // Saving onto the path of another open workspace is refused.
    EXPECT_THROW(store_.saveDocumentAs(a_, files_ / "b.brivane"), StoreError);
    EXPECT_EQ(store_.saveDocumentAs(a_, files_ / "moved.json"), a_);
    // ".brvz" is added even after another extension, and the name keeps the given base
    // "moved.json".
    EXPECT_EQ(*store_.doc(a_).info.path, (files_ / "moved.json.brvz").string());
    EXPECT_EQ(store_.doc(a_).info.name, "moved.json");
    EXPECT_TRUE(fs::exists(files_ / "a.brivane"));  // the old file stays
    // The new path appears exactly once in openPaths.
    EXPECT_EQ(std::count(store_.openPaths.begin(), store_.openPaths.end(), (files_ / "moved.json.brvz").string()), 1);
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "pw");
}

TEST_F(StoreRecordsTest, SavingAProtectedWorkspaceAsRtszMovesItsSecretsToTheVault) {
    std::string p = store_.createDocument(files_ / "p.brvz", std::string("pw"), false);
    Conn c = newConn(p, "web");
    store_.saveConnection(c, std::string("conn-pw"), std::nullopt);
    store_.saveDocumentAs(p, files_ / "p.rtsz");
    DocState& d = store_.doc(p);
    EXPECT_EQ(d.info.format, DocFormat::rtsz);
    // After conversion the secrets block is in "keychain" mode, and the password no longer sits in
    // the workspace file.
    EXPECT_EQ(d.secrets.mode, "keychain");
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "conn-pw");
    EXPECT_EQ(readFile(files_ / "p.rtsz").find("conn-pw"), std::string::npos);

    // The foreign file carries the workspace's own id, so a reload finds the same workspace.
    store_.reload(store_.doc(p));
    EXPECT_EQ(store_.doc(p).connections.at(0).docId, p);
    Conn edited = store_.doc(p).connections.at(0);
    edited.name = "renamed";
    EXPECT_NO_THROW(store_.saveConnection(edited, std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace brivane
