// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/ModelFixture.h"
#include "support/WriteFailure.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::readFile;

// Fixture that starts the model with no workspace; each test adds the workspaces it needs.
class AppModelRecordsTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        startModel();
    }
    AppModel& model() { return *model_; }
    // True only when a toast is showing and it is an error.
    bool errorShown() const { return model_->toast && model_->toast->isError; }
    const Folder* folder(const std::string& id) const {
        for (const Folder& f : model_->folders)
            if (f.id == id) return &f;
        return nullptr;
    }
    // Runs the confirming button of the question on screen.
    void confirm() {
        ASSERT_TRUE(model_->confirming) << "nothing asked";
        auto action = model_->confirming->action;
        model_->confirming.reset();
        action();
    }
};

// For each protocol, startNew opens an unsaved draft with that protocol's default port and login:
// rdp 3389 and vnc 5900 with password, ssh and sftp 22 with key, placed in the selected folder.
TEST_F(AppModelRecordsTest, NewConnectionsTakeTheProtocolsPortAndLoginAndTheSelectedFolder) {
    const std::string a = addWorkspace("A.brvz");
    const Folder racks = addFolder(a, "racks");
    model().selection = racks.id;
    struct Case {
        Proto proto;
        int port;
        AuthMethod auth;
    };
    for (const Case& c : {Case{Proto::rdp, 3389, AuthMethod::password}, Case{Proto::vnc, 5900, AuthMethod::password},
                          Case{Proto::ssh, 22, AuthMethod::key}, Case{Proto::sftp, 22, AuthMethod::key}}) {
        SCOPED_TRACE(std::string(name(c.proto)));
        model().startNew(c.proto);
        ASSERT_TRUE(model().editing && model().editing->conn());
        EXPECT_TRUE(model().editing->isNew);
        const Conn& conn = *model().editing->conn();
        EXPECT_EQ(conn.proto, c.proto);
        EXPECT_EQ(conn.port, c.port);
        EXPECT_EQ(conn.authMethod, c.auth);
        EXPECT_EQ(conn.docId, a);
        EXPECT_EQ(conn.folderId, racks.id);
        EXPECT_TRUE(conn.name.empty() && conn.host.empty() && conn.username.empty());
        EXPECT_FALSE(conn.keyPath || conn.credentialId);
        EXPECT_EQ(conn.rdpClient, RdpClient::embedded);
        EXPECT_EQ(conn.vncClient, VncClient::embedded);
        EXPECT_FALSE(conn.favorite || conn.rdpFullscreen || conn.vncViewOnly);
        // The draft only lives in the editor until save is called.
        EXPECT_FALSE(model().connection(conn.id)) << "nothing is saved before the editor saves";
    }
}

// newFolder saves a folder named New Folder under the selected folder, selects it, expands it and
// opens it for renaming.
TEST_F(AppModelRecordsTest, NewFolderIsSavedInTheSelectedFolderThenSelectedAndOpenedForRenaming) {
    const std::string a = addWorkspace("A.brvz");
    const Folder racks = addFolder(a, "racks");
    model().selection = racks.id;
    model().newFolder();
    ASSERT_TRUE(model().renaming);
    const Folder made = *model().renaming;
    EXPECT_EQ(made.name, "New Folder");
    EXPECT_EQ(made.docId, a);
    EXPECT_EQ(made.parentId, racks.id);
    ASSERT_TRUE(folder(made.id)) << "saved and published";
    EXPECT_EQ(model().selection, made.id);
    EXPECT_TRUE(model().expanded.count(made.id));
    // The file lists racks then New Folder, so the new folder is written after the existing one.
    EXPECT_EQ(namesInFile(files_ / "A.brvz"), (std::vector<std::string>{"racks", "New Folder"}));
}

// A named workspace puts the new credential at its top; with nullopt the workspace and folder come
// from the selection.
TEST_F(AppModelRecordsTest, NewCredentialGoesToTheNamedWorkspacesTopOrWhereTheSelectionPoints) {
    const std::string a = addWorkspace("A.brvz");
    const Folder racks = addFolder(a, "racks");
    model().selection = racks.id;

    model().startNewCredential(kLocalDocId);
    ASSERT_TRUE(model().editing && model().editing->cred());
    EXPECT_TRUE(model().editing->isNew);
    EXPECT_EQ(model().editing->cred()->docId, kLocalDocId);
    EXPECT_FALSE(model().editing->cred()->folderId);

    model().startNewCredential(std::nullopt);
    const Cred cred = *model().editing->cred();
    EXPECT_EQ(cred.docId, a);
    EXPECT_EQ(cred.folderId, racks.id);
    EXPECT_TRUE(cred.name.empty() && cred.username.empty() && cred.description.empty() && !cred.keyPath);
}

// Each creating command, with no workspace open, asks for one instead of creating anything or
// opening a chooser.
TEST_F(AppModelRecordsTest, WithoutAWorkspaceCreatingAsksForOneFirst) {
    const std::vector<std::pair<const char*, std::function<void()>>> commands{
        {"startNew", [this] { model().startNew(Proto::ssh); }},
        {"newFolder", [this] { model().newFolder(); }},
        {"startNewCredential", [this] { model().startNewCredential(std::nullopt); }},
        {"importConnections", [this] { model().importConnections(std::nullopt); }},
    };
    for (const auto& [label, command] : commands) {
        SCOPED_TRACE(label);
        // Resetting before each command makes sure the question checked is the one this command
        // raised.
        model().confirming.reset();
        command();
        ASSERT_TRUE(model().confirming);
        const Confirmation& ask = *model().confirming;
        EXPECT_EQ(ask.title, "Create a workspace first");
        EXPECT_EQ(ask.message,
                  "Connections, folders and credentials are kept in a workspace (.brvz or .rtsz). Create a new one, "
                  "or use File \u25b8 Open Workspace\u2026 for an existing one.");
        EXPECT_EQ(ask.button, "New Workspace\u2026");
        EXPECT_FALSE(ask.destructive);
        ASSERT_TRUE(ask.other);
        EXPECT_EQ(ask.other->title, "Open Workspace\u2026");
        EXPECT_FALSE(model().editing);
        EXPECT_TRUE(model().folders.empty());
        EXPECT_TRUE(panels_->opens.empty()) << "no chooser before a workspace exists";
    }
    // After the loop, confirming holds the last command's question; its button opens the New
    // Workspace save panel and its other choice opens the Open Workspace panel.
    model().confirming->action();
    ASSERT_EQ(panels_->saves.size(), 1u);
    EXPECT_EQ(panels_->saves[0].title, "New Workspace");
    model().confirming->other->action();
    ASSERT_EQ(panels_->opens.size(), 1u);
    EXPECT_EQ(panels_->opens[0].title, "Open Workspace");
}

// While the app lock is closed, every creating command first asks for device authentication, and a
// cancelled answer leaves no editor, question or chooser.
TEST_F(AppModelRecordsTest, ClosedLockIsAskedToOpenAndNothingIsCreated) {
    const std::string a = addWorkspace("A.brvz");
    const Cred cred = addCred(a, "ops", "root");
    lock().lock();
    const std::vector<std::pair<const char*, std::function<void()>>> commands{
        {"startNew", [this] { model().startNew(Proto::rdp); }},
        {"newFolder", [this] { model().newFolder(); }},
        {"startNewCredential", [&] { model().startNewCredential(a); }},
        {"copyCredential", [&] { model().copyCredential(cred, kLocalDocId); }},
        {"importConnections", [&] { model().importConnections(a); }},
    };
    for (const auto& [label, command] : commands) {
        SCOPED_TRACE(label);
        const std::size_t asked = auth_->questions.size();
        command();
        EXPECT_EQ(auth_->questions.size(), asked + 1) << "the lock asks for the login password";
        // Cancelling the authentication must leave the command undone.
        auth_->answer(DeviceAuth::Outcome::cancelled);
        EXPECT_FALSE(model().editing || model().confirming || model().renaming);
        EXPECT_TRUE(panels_->opens.empty());
    }
    // Once the lock is open, nothing was created: no folder in A and no credential copied to the
    // library.
    openLock();
    EXPECT_EQ(model().store.doc(a).folders.size(), 0u);
    EXPECT_EQ(model().store.local()->credentials.size(), 0u);
}

// rename trims surrounding whitespace and ignores a name that is only whitespace; toggleFavorite
// flips the flag without a toast.
TEST_F(AppModelRecordsTest, RenameTrimsTheNameAndIgnoresABlankOneFavouriteToggles) {
    const std::string a = addWorkspace("A.brvz");
    const Folder racks = addFolder(a, "racks");
    model().rename(racks, " \t ");
    EXPECT_EQ(folder(racks.id)->name, "racks");
    model().rename(racks, "\tServer room  ");
    EXPECT_EQ(folder(racks.id)->name, "Server room");

    const Conn web = addConn(a, "web");
    model().toggleFavorite(web);
    EXPECT_TRUE(model().connection(web.id)->favorite);
    // The second toggle is given the stored connection, because web is still the copy taken before
    // the first toggle.
    model().toggleFavorite(*model().connection(web.id));
    EXPECT_FALSE(model().connection(web.id)->favorite);
    EXPECT_FALSE(model().toast);
}

// A failed save shows the store's error sentence and keeps the editor open; a successful one
// closes the editor, selects the connection and stores the password.
TEST_F(AppModelRecordsTest, SavingReportsTheStoresSentenceAndKeepsTheEditorOpen) {
    const std::string a = addWorkspace("A.brvz");
    model().startNew(Proto::ssh);
    Conn conn = *model().editing->conn();
    conn.name = "web";
    // An unknown docId makes the store refuse the save.
    conn.docId = "gone";
    EXPECT_FALSE(model().save(conn, std::nullopt, std::nullopt));
    EXPECT_EQ(toastText(), "That workspace isn't open.");
    EXPECT_TRUE(errorShown());
    EXPECT_TRUE(model().editing) << "a failed save leaves the editor alone";

    conn.docId = a;
    EXPECT_TRUE(model().save(conn, std::string("secret"), std::nullopt));
    EXPECT_FALSE(model().editing);
    EXPECT_EQ(model().selection, conn.id);
    EXPECT_TRUE(model().connection(conn.id)->hasPassword);
}

// While pendingConnection is set, saving a credential reopens the waiting connection's editor with
// the new credential linked, instead of selecting the credential.
TEST_F(AppModelRecordsTest, ACredentialMadeForAConnectionReturnsToThatConnectionsEditor) {
    const std::string a = addWorkspace("A.brvz");
    model().selection = "doc:" + a;
    model().startNew(Proto::ssh);
    Conn pending = *model().editing->conn();
    pending.name = "typed so far";
    model().pendingConnection = AppModel::PendingConnection{pending, true};
    // credentialDocument of a connection in A is A, so the credential is made there.
    model().startNewCredential(model().credentialDocument(pending));
    Cred cred = *model().editing->cred();
    EXPECT_EQ(cred.docId, a);
    cred.name = "ops";
    cred.username = "root";

    ASSERT_TRUE(model().save(cred, std::string("pw"), std::nullopt));
    EXPECT_FALSE(model().pendingConnection);
    ASSERT_TRUE(model().editing && model().editing->conn());
    EXPECT_TRUE(model().editing->isNew);
    EXPECT_EQ(model().editing->conn()->name, "typed so far");
    EXPECT_EQ(model().editing->conn()->credentialId, cred.id);
    EXPECT_EQ(model().selection, "doc:" + a) << "the selection stays";

    model().editing.reset();
    Cred other = cred;
    // A fresh id makes this a separate new credential rather than an update of ops.
    other.id = newRecordId();
    other.name = "plain";
    ASSERT_TRUE(model().save(other, std::nullopt, std::nullopt));
    EXPECT_FALSE(model().editing);
    EXPECT_EQ(model().selection, other.id) << "without a waiting connection the credential is selected";
}

// credentialsFor lists the connection's workspace credentials, then the library's, each sorted
// case-insensitively with numbers compared by value, so server 9 comes before Server 10.
TEST_F(AppModelRecordsTest, OfferedCredentialsAreTheWorkspacesThenTheLibrarysEachInNaturalOrder) {
    const std::string a = addWorkspace("A.rtsz");
    const std::string b = addWorkspace("B.brvz");
    addCred(a, "Server 10");
    addCred(a, "server 9");
    addCred(a, "Alpha");
    addCred(b, "elsewhere");
    addCred(kLocalDocId, "lib 2");
    addCred(kLocalDocId, "Lib 1");
    auto names = [this](const Conn& conn) {
        std::vector<std::string> list;
        for (const Cred& c : model().credentialsFor(conn)) list.push_back(c.name);
        return list;
    };
    const Conn inA = addConn(a, "in a");
    EXPECT_EQ(names(inA), (std::vector<std::string>{"Alpha", "server 9", "Server 10", "Lib 1", "lib 2"}));
    EXPECT_EQ(model().credentialDocument(inA), a);

    Conn quick;
    quick.docId = kAdhocDocId;
    // For a temporary connection, the credentials of every visible workspace are merged into one
    // sorted list ahead of the library.
    EXPECT_EQ(names(quick), (std::vector<std::string>{"Alpha", "elsewhere", "server 9", "Server 10", "Lib 1", "lib 2"}))
        << "a temporary connection is offered every visible workspace's";
    // Temporary and library connections both use the library as their credential document.
    EXPECT_EQ(model().credentialDocument(quick), kLocalDocId);
    EXPECT_EQ(model().credentialDocument(addConn(kLocalDocId, "home")), kLocalDocId);
}

// duplicate selects a copy named with a " copy" suffix; when the write fails, the selection, the
// file and the sidebar are left as they were.
TEST_F(AppModelRecordsTest, DuplicateSelectsTheCopyAndAFailureLeavesTheSelection) {
    const std::string a = addWorkspace("A.brvz");
    const Conn web = addConn(a, "web");
    model().selection = web.id;
    model().duplicate(web);
    ASSERT_NE(model().selection, web.id);
    ASSERT_TRUE(model().connection(*model().selection));
    EXPECT_EQ(model().connection(*model().selection)->name, "web copy");

    model().selection = web.id;
    const std::string before = readFile(files_ / "A.brvz");
    {
        // The block limits the write failure to this one duplicate call.
        test::WriteFailure fullDisk;
        model().duplicate(web);
    }
    EXPECT_EQ(model().selection, web.id);
    EXPECT_TRUE(errorShown()) << toastText();
    EXPECT_EQ(readFile(files_ / "A.brvz"), before);
}

// move refuses folder moves into themselves or their descendants and across workspaces, moves
// connections, and copies credentials into another workspace.
TEST_F(AppModelRecordsTest, DropsMoveConnectionsCopyCredentialsAndRefuseImpossibleFolderMoves) {
    const std::string a = addWorkspace("A.brvz");
    const std::string b = addWorkspace("B.brvz");
    const Folder outer = addFolder(a, "outer");
    const Folder inner = addFolder(a, "inner", outer.id);
    const Folder far = addFolder(b, "far");
    const Conn web = addConn(a, "web", Proto::ssh, outer.id);
    const Conn anchor = addConn(a, "anchor", Proto::ssh, inner.id);
    const Cred ops = addCred(a, "ops", "root");
    // Dereferences without a check, so it is only used for ids known to exist in the tree.
    auto node = [this](const std::string& id) { return *model().node(id); };

    struct Case {
        const char* name;
        std::string dragged;
        std::string onto;
        std::string toast;  // empty: none
        bool error;
    };
    // Dropping onto a connection counts as dropping into its folder, so outer onto anchor (inside
    // inner) is refused like outer onto inner.
    const std::vector<Case> refusals{
        {"folder onto itself", outer.id, outer.id, "A folder can't be moved into itself.", true},
        {"folder onto its descendant", outer.id, inner.id, "A folder can't be moved into itself.", true},
        {"folder onto what lies in its descendant", outer.id, anchor.id, "A folder can't be moved into itself.", true},
        {"folder into another workspace", inner.id, far.id, "Folders can only be moved within the same workspace.", true},
        {"connection onto its own folder", web.id, outer.id, "", false},
        {"unknown id", "nothing", "doc:" + b, "", false},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        model().toast.reset();
        const std::string fileA = readFile(files_ / "A.brvz");
        model().move(c.dragged, node(c.onto));
        // An empty string stands for no toast at all.
        EXPECT_EQ(model().toast ? model().toast->text : "", c.toast);
        if (!c.toast.empty()) {
            EXPECT_EQ(model().toast->isError, c.error);
        }
        // Every refusal leaves A.brvz byte for byte as it was and inner still under outer.
        EXPECT_EQ(readFile(files_ / "A.brvz"), fileA);
        EXPECT_EQ(folder(inner.id)->parentId, outer.id);
    }

    // Dropping on a workspace node moves the folder to that workspace's top level.
    model().move(inner.id, node("doc:" + a));
    EXPECT_FALSE(folder(inner.id)->parentId) << "to the top of its workspace";

    model().move(web.id, node(inner.id));
    EXPECT_EQ(model().connection(web.id)->folderId, inner.id);
    EXPECT_FALSE(model().toast) << "a move inside one workspace says nothing";

    // A move into another workspace changes both docId and folderId and is announced with a toast.
    model().move(web.id, node(far.id));
    EXPECT_EQ(model().connection(web.id)->docId, b);
    EXPECT_EQ(model().connection(web.id)->folderId, far.id);
    EXPECT_EQ(toastText(), "Moved \u201cweb\u201d to \u201cB\u201d");

    // Dropping a credential onto its own workspace's Credentials group does nothing.
    model().move(ops.id, node("creds:" + a));
    EXPECT_EQ(model().credentials.size(), 1u) << "onto its own workspace: nothing";
    // Dropping it onto a folder of B copies it to B's top level, selects the copy and expands B's
    // Credentials group.
    model().move(ops.id, node(far.id));
    ASSERT_EQ(model().credentials.size(), 2u);
    ASSERT_TRUE(model().selection && *model().selection != ops.id);
    const Node copy = node(*model().selection);
    ASSERT_TRUE(copy.cred());
    EXPECT_EQ(copy.cred()->docId, b);
    EXPECT_FALSE(copy.cred()->folderId) << "the destination folder is not used";
    EXPECT_TRUE(model().expanded.count("creds:" + b));
    EXPECT_EQ(toastText(), "Copied \u201cops\u201d to \u201cB\u201d");
}

// A connection with a saved password can't move into a workspace whose key is gone, and it stays
// where it was.
TEST_F(AppModelRecordsTest, AConnectionWithASavedPasswordIsRefusedByALockedWorkspace) {
    const std::string a = addWorkspace("A.brvz");
    const std::string locked = addWorkspace("Locked.brvz", std::string("workspace pw"));
    // Resetting the key and refreshing locks the workspace, as the diagnostics test shows with
    // store locked: true.
    model().store.doc(locked).key.reset();
    model().refresh();
    const Conn web = addConn(a, "web", Proto::ssh, std::nullopt, std::string("secret"));
    model().move(web.id, *model().node("doc:" + locked));
    EXPECT_EQ(toastText(), "\u201cLocked\u201d is locked. Unlock it to save passwords in it.");
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(model().connection(web.id)->docId, a);
}

// When writing fails mid-move, neither file changes and the connection keeps its workspace and its
// saved password.
TEST_F(AppModelRecordsTest, AMoveThatCannotBeWrittenLeavesBothFilesAndTheSidebarAsTheyWere) {
    const std::string a = addWorkspace("A.brvz");
    const std::string b = addWorkspace("B.brvz");
    const Conn web = addConn(a, "web", Proto::ssh, std::nullopt, std::string("secret"));
    const std::string fileA = readFile(files_ / "A.brvz");
    const std::string fileB = readFile(files_ / "B.brvz");
    {
        test::WriteFailure fullDisk;
        model().move(web.id, *model().node("doc:" + b));
    }
    EXPECT_TRUE(errorShown()) << toastText();
    EXPECT_EQ(readFile(files_ / "A.brvz"), fileA);
    EXPECT_EQ(readFile(files_ / "B.brvz"), fileB);
    EXPECT_EQ(model().connection(web.id)->docId, a);
    EXPECT_TRUE(model().connection(web.id)->hasPassword);
    EXPECT_EQ(model().secret(web.id, SecretKind::password), "secret");
}

// deleteNode asks a question worded for each kind of node and deletes only when the answer runs; a
// credential's question counts the connections using it.
TEST_F(AppModelRecordsTest, DeletingAsksWithTheKindsQuestionThenDeletes) {
    const std::string a = addWorkspace("A.brvz");
    const Folder racks = addFolder(a, "racks");
    const Conn inRacks = addConn(a, "in racks", Proto::ssh, racks.id);
    const Cred unused = addCred(a, "unused");
    const Cred once = addCred(a, "once");
    const Cred thrice = addCred(a, "thrice");
    // Creates count connections linked to the credential through the store, then refreshes so the
    // model publishes them.
    auto link = [&](const Cred& cred, int count) {
        for (int i = 0; i < count; ++i) {
            Conn c = addConn(a, cred.name + std::to_string(i));
            c.credentialId = cred.id;
            model().store.saveConnection(c, std::nullopt, std::nullopt);
        }
        model().refresh();
    };
    link(once, 1);
    link(thrice, 3);

    struct Case {
        std::string id;
        std::string title;
        std::string message;
    };
    const std::vector<Case> questions{
        {racks.id, "Delete folder \u201cracks\u201d?", "Its contents move up one level."},
        {inRacks.id, "Delete \u201cin racks\u201d?", "The connection and its saved password are deleted."},
        {unused.id, "Delete \u201cunused\u201d?", "The credential and its saved password are deleted."},
        {once.id, "Delete \u201conce\u201d?", "1 connection uses it. They keep its username and will ask for the password."},
        {thrice.id, "Delete \u201cthrice\u201d?", "3 connections use it. They keep its username and will ask for the password."},
    };
    for (const Case& c : questions) {
        SCOPED_TRACE(c.title);
        model().deleteNode(*model().node(c.id));
        ASSERT_TRUE(model().confirming);
        EXPECT_EQ(model().confirming->title, c.title);
        EXPECT_EQ(model().confirming->message, c.message);
        EXPECT_EQ(model().confirming->button, "Delete");
        EXPECT_TRUE(model().confirming->destructive);
        EXPECT_FALSE(model().confirming->other);
        // Asking must not delete anything.
        EXPECT_TRUE(model().node(c.id)) << "nothing goes before the answer";
    }
    // The last question is cleared so the next check can see that no new one appears.
    model().confirming.reset();
    model().deleteNode(*model().node("creds:" + a));
    EXPECT_FALSE(model().confirming) << "a Credentials group asks nothing";

    // Deleting the top-level folder moves its connection to the workspace top, so its folderId is
    // cleared.
    model().deleteNode(*model().node(racks.id));
    confirm();
    EXPECT_FALSE(folder(racks.id));
    EXPECT_FALSE(model().connection(inRacks.id)->folderId) << "its contents moved up";

    // Connecting opens a tab and the editor is set on the connection, so deletion can be seen to
    // stop the session and close both.
    model().connect(*model().connection(inRacks.id));
    model().editing = Editing::connection(*model().connection(inRacks.id), false);
    model().deleteNode(*model().node(inRacks.id));
    confirm();
    EXPECT_FALSE(model().connection(inRacks.id));
    EXPECT_TRUE(model().tabs.empty()) << "its tabs ended first";
    // The terminal created by connect was stopped exactly once.
    EXPECT_EQ(sessions_->terminals[0]->stops, 1);
    EXPECT_FALSE(model().editing);

    // Deleting a credential clears its editor and unlinks the connections that used it.
    model().editing = Editing::credential(once, false);
    model().deleteNode(*model().node(once.id));
    confirm();
    EXPECT_FALSE(model().node(once.id));
    EXPECT_FALSE(model().editing);
    auto user = std::find_if(model().connections.begin(), model().connections.end(),
                             [](const Conn& c) { return c.name == "once0"; });
    ASSERT_NE(user, model().connections.end());
    EXPECT_FALSE(user->credentialId) << "detached from the deleted credential";
}

// connectAdhoc keeps the typed secrets of a temporary connection in memory keyed by its id plus
// ":password" or ":passphrase"; the empty password is not kept at all.
TEST_F(AppModelRecordsTest, QuickConnectKeepsOnlyTypedSecretsInMemoryAndConnects) {
    Conn quick;
    quick.docId = kAdhocDocId;
    quick.name = "quick";
    quick.host = "192.0.2.5";
    model().connectAdhoc(quick, std::string(""), std::string("phrase"));
    EXPECT_FALSE(model().adhocSecrets.count(quick.id + ":password"));
    EXPECT_EQ(model().adhocSecrets[quick.id + ":passphrase"], "phrase");
    ASSERT_EQ(model().adhoc.size(), 1u);
    EXPECT_EQ(model().tabs.size(), 1u);
    EXPECT_TRUE(model().connected.count(quick.id));
}

}  // namespace
}  // namespace brivane
