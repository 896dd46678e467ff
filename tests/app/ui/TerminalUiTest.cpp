// SPDX-License-Identifier: GPL-3.0-or-later
// SSH terminal tabs in the main window against the test sshd, under Xvfb: the model connects a
// saved connection, its tab shows a VTE terminal, and the askpass sheet asks what nothing saved
// could answer. The editor's Save & Connect and Quick Connect end in such a tab too.
// BRIVANE_TEST_SHOTS=<folder> also saves pictures of the tab and the sheets there.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/ui/TerminalUi.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using State = SessionStatus::State;
using test::find;
using test::press;
using test::runMainLoopUntil;
using test::shown;
using test::sshChildren;

using TerminalUiTest = TerminalUiFixture;
// How ssh runs end: a run of tests of their own, for time.
using TerminalEndUiTest = TerminalUiFixture;

// Polls without running the main loop, so nothing queued there happens meanwhile.
bool waitWithoutMainLoop(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    // The deadline is fixed once, before the first check, and the loop sleeps 2 ms between checks
    // while anything queued on the main loop waits.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    // Checked once more after the loop, so a condition that came true just as the limit passed
    // still counts; if it never held, the result is false.
    return done();
}

// The host key is already in known_hosts and the password is saved, so ssh gets every answer
// without the user: questions_ stays 0 and the closed panel never appears.
TEST_F(TerminalUiTest, ASavedPasswordLogsInWithoutAnyQuestion) {
    knowTheServer();
    TerminalSession& session = open(savedConnection(sshd_->password, sshd_->user));
    ASSERT_TRUE(runMainLoopUntil([&] { return session.status().state == State::connected; }, 20s)) << view(session).text();
    ASSERT_TRUE(echoes(session)) << view(session).text();
    EXPECT_EQ(questions_, 0);
    EXPECT_FALSE(shown(find(*tab_, "terminal-panel")));
    screenshot("terminal-light");
    // Forcing dark and then going back to the default scheme gives screenshots in both looks and
    // leaves the default scheme for the rest of the test.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
    screenshot("terminal-dark");
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);

    // Logging out closes the tab (close on exit is on by default).
    vte_terminal_feed_child(VTE_TERMINAL(view(session).widget()), "exit\n", -1);
    // "exit" ends the remote shell. With close on exit on by default in settings_, the model drops
    // the tab.
    EXPECT_TRUE(runMainLoopUntil([&] { return model_->tabs.empty(); }, 20s));
}

// No password is saved, so the askpass sheet asks for one. Its save switch starts on, so after the
// default button the model stores the typed password under this connection's id.
TEST_F(TerminalUiTest, TheSheetAsksForAMissingPasswordAndSavesIt) {
    knowTheServer();
    const Conn conn = savedConnection(std::nullopt, sshd_->user);
    TerminalSession& session = open(conn);
    AskpassSheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(std::string(sheet->get_title()), "Password for " + sshd_->user + "@" + sshd_->host);
    GtkWidget* answer = find(*sheet, "askpass-answer");
    ASSERT_TRUE(shown(answer));
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(find(*sheet, "save"))));
    test::type(answer, sshd_->password.c_str());
    screenshot("askpass-sheet");
    // The "default" button sends the typed answer to the waiting ssh.
    press(find(*sheet, "default"));

    ASSERT_TRUE(runMainLoopUntil([&] { return session.status().state == State::connected; }, 20s)) << view(session).text();
    ASSERT_TRUE(echoes(session)) << view(session).text();
    // This means the askpass queue is empty and no widget named askpass-sheet is left in the main
    // window.
    EXPECT_TRUE(sheetGone());
    EXPECT_EQ(model_->secret(conn.id, SecretKind::password), sshd_->password);
}

// knowTheServer is not called here, so the known_hosts file that the env guard points ssh at is
// empty, and the first question is about the host key, not the password.
TEST_F(TerminalUiTest, AnUnknownServerBringsTheHostKeyQuestionFirst) {
    TerminalSession& session = open(savedConnection(sshd_->password, sshd_->user));
    AskpassSheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(std::string(sheet->get_title()), "Trust " + sshd_->host + "?");
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(find(*sheet, "default")))), "Trust and Connect");
    // A trust question has no entry row at all, so find returns null.
    EXPECT_FALSE(find(*sheet, "askpass-answer")) << "nothing to type for a trust question";
    screenshot("askpass-trust");
    press(find(*sheet, "default"));

    ASSERT_TRUE(echoes(session)) << view(session).text();
    // questions_ rises only on a change to the askpass queue that leaves it non-empty; a count of
    // 1 shows the password was never asked of the user.
    EXPECT_EQ(questions_, 1) << "the saved password answered the rest";
    // known_hosts was empty before the question, so any content here was written when the key was
    // trusted.
    EXPECT_FALSE(test::readFile(knownHosts_).empty()) << "the trusted key is remembered";
}

// The connection's user "brivane-nobody" has no password, so the sheet asks. Choosing the saved
// credential in login-choice fills in its password, and submitting restarts the session as the
// credential's user and links the credential to the connection record.
TEST_F(TerminalUiTest, ChoosingAnotherCredentialRestartsTheSession) {
    knowTheServer();
    Cred cred;
    cred.docId = kLocalDocId;
    cred.name = "test account";
    cred.username = sshd_->user;
    model_->store.saveCredential(cred, sshd_->password, std::nullopt);
    model_->refresh();
    TerminalSession& session = open(savedConnection(std::nullopt, "brivane-nobody"));
    AskpassSheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    const auto choices = sheet->logic().choices();
    // Choices are matched by value against the credential's id. The combo row is then selected by
    // that choice's position in the sheet's list.
    auto pick = std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.value == cred.id; });
    ASSERT_NE(pick, choices.end());
    adw_combo_row_set_selected(ADW_COMBO_ROW(find(*sheet, "login-choice")), static_cast<guint>(pick - choices.begin()));
    EXPECT_EQ(sheet->logic().answer, sshd_->password) << "the credential's saved password is filled in";
    press(find(*sheet, "default"));

    // The session starts over with the credential's login, and the saved password answers.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return session.conn().username == sshd_->user && session.status().state == State::connected; }, 20s))
        << view(session).text();
    ASSERT_TRUE(echoes(session)) << view(session).text();
    EXPECT_EQ(model_->connection(session.connId())->credentialId, cred.id);
}

// Port 1 makes ssh exit with code 255 at once, so the tab shows the closed panel with ssh's output
// still behind it. The port is then corrected only in the store, so a working reconnect shows that
// Reconnect reads the edited record.
TEST_F(TerminalUiTest, AFailedConnectionShowsSshsExitWithReconnectWhichUsesTheEditedRecord) {
    knowTheServer();
    Conn conn = savedConnection(sshd_->password, sshd_->user);
    conn.port = 1;  // nothing listens there
    model_->store.saveConnection(conn, std::nullopt, std::nullopt);
    model_->refresh();
    TerminalSession& session = open(conn);
    GtkWidget* panel = nullptr;  // made when the session first closes
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(panel = find(*tab_, "terminal-panel")); }, 20s)) << view(session).text();
    EXPECT_EQ(test::labelText(find(*tab_, "terminal-message")), "ssh exited with code 255.");
    EXPECT_NE(view(session).text().find("Connection refused"), std::string::npos) << "ssh's words stay behind the panel";
    screenshot("terminal-closed");

    // Only the stored record changes, not the tab or the session, so Reconnect has to read it
    // again to reach the server.
    conn.port = std::stoi(sshd_->port);
    model_->store.saveConnection(conn, std::nullopt, std::nullopt);
    model_->refresh();
    // The Return key is emitted on the tab's own key controllers, with no X input involved.
    pressReturnIn(*tab_);
    EXPECT_FALSE(shown(panel)) << "Return reconnects: connecting again";
    ASSERT_TRUE(echoes(session)) << view(session).text();

    press(find(*tab_, "close-tab"));  // works whatever the state
    EXPECT_TRUE(model_->tabs.empty());
    // The tab list empties at once, while the session reaches closed only after its ssh has ended.
    EXPECT_TRUE(runMainLoopUntil([&] { return session.status().state == State::closed; }, 10s));
}

// A new ssh connection is typed into the editor with password authentication and saved into the
// work.brvz workspace. Save & Connect both stores the record and opens exactly one tab for it.
TEST_F(TerminalUiTest, SaveAndConnectInTheEditorLogsIntoTheNewConnection) {
    knowTheServer();
    const std::string work = addWorkspace("work.brvz");
    model_->startNew(Proto::ssh);
    GtkWidget* editor = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return test::onScreen(editor = find(*window_, "connection-editor")); }));
    test::type(find(editor, "host"), sshd_->host.c_str());
    test::type(find(editor, "port"), sshd_->port.c_str());
    test::type(find(editor, "username"), sshd_->user.c_str());
    press(find(find(editor, "authentication"), "segment-password"));
    test::type(find(editor, "password"), sshd_->password.c_str());
    press(find(editor, "save-connect"));

    // editing going false means the save went through; otherwise the toast text is printed to say
    // why.
    EXPECT_FALSE(model_->editing) << toastText();
    const std::vector<Conn>& saved = model_->store.doc(work).connections;
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(model_->tabs.size(), 1u) << "Save & Connect opens its tab";
    TerminalSession& session = shownSession(model_->tabs.back());
    EXPECT_EQ(session.connId(), saved[0].id);
    ASSERT_TRUE(echoes(session)) << view(session).text();
    // The host key was made known beforehand, so zero questions means the password saved from the
    // editor answered ssh.
    EXPECT_EQ(questions_, 0) << "the typed password was saved and answers ssh";
    EXPECT_EQ(model_->secret(saved[0].id, SecretKind::password), sshd_->password);
}

// With save off, Quick Connect keeps the connection in model_->adhoc and in no document. No host
// key was made known, so exactly one question, the trust question, is expected.
TEST_F(TerminalUiTest, QuickConnectLogsInWithoutSavingAnything) {
    const std::string work = addWorkspace("work.brvz");
    model_->showQuickConnect = true;
    model_->publish(AppModel::Field::showQuickConnect);
    GtkWidget* sheet = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (sheet = test::shownWindow("Quick Connect")) != nullptr; }));
    // One field takes user, host and port together as user@host:port.
    const std::string address = sshd_->user + "@" + sshd_->host + ":" + sshd_->port;
    test::type(find(sheet, "computer"), address.c_str());
    ASSERT_TRUE(test::choose(find(sheet, "log-in-with"), "Password"));
    test::type(find(sheet, "password"), sshd_->password.c_str());
    ASSERT_FALSE(gtk_switch_get_active(GTK_SWITCH(find(sheet, "save"))));
    press(find(sheet, "connect"));
    ASSERT_EQ(model_->tabs.size(), 1u) << toastText();
    TerminalSession& session = shownSession(model_->tabs.back());

    // The server is new to this home: its key is asked about first, then the typed password answers.
    AskpassSheet* trust = waitForSheet();
    ASSERT_TRUE(trust);
    EXPECT_EQ(std::string(trust->get_title()), "Trust " + sshd_->host + "?");
    press(find(*trust, "default"));
    ASSERT_TRUE(echoes(session)) << view(session).text();
    EXPECT_EQ(questions_, 1);
    // The single ad hoc entry is the unsaved connection, and the session refers to it by id.
    ASSERT_EQ(model_->adhoc.size(), 1u);
    EXPECT_EQ(session.connId(), model_->adhoc[0].id);
    EXPECT_TRUE(model_->store.doc(work).connections.empty()) << "nothing saved";
    EXPECT_TRUE(model_->store.doc(kLocalDocId).connections.empty());
}

TEST_F(TerminalEndUiTest, CancelOnAPasswordQuestionEndsSshWithoutSpendingALoginAttempt) {
    // The test counts login attempts from the server's log, so it stops when no log path is known.
    ASSERT_FALSE(sshd_->log.empty()) << "scripts/test-sshd.sh names the server's log in TEST_SSHD_LOG";
    knowTheServer();
    // A user name of this run alone: the server's log counts only our attempts, whatever else logs in.
    const std::string user = "brivane-cancel-" + newRecordId().substr(0, 8);
    TerminalSession& session = open(savedConnection(std::nullopt, user));
    AskpassSheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    press(find(*sheet, "cancel"));

    // ssh ends at once; the tab shows its closed panel as for any ended session.
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(find(*tab_, "terminal-panel")); }, kWait)) << view(session).text();
    // Unlike the failed connection test, this panel shows no exit code: the cancelled question
    // ends the session with the plain closed message.
    EXPECT_EQ(test::labelText(find(*tab_, "terminal-message")), "Connection closed.");
    EXPECT_TRUE(sheetGone());
    std::optional<std::size_t> failed;
    // The wait lasts until failedLoginsOf can give a count for this user. Only then does a count
    // of zero show that the cancel spent no login attempt.
    ASSERT_TRUE(runMainLoopUntil([&] { return (failed = test::failedLoginsOf(*sshd_, user)).has_value(); }, kWait))
        << test::readFile(sshd_->log);
    EXPECT_EQ(*failed, 0u) << test::readFile(sshd_->log);
    // If ssh had gone on to try a wrong or empty password, the terminal would show "Permission
    // denied".
    EXPECT_EQ(view(session).text().find("Permission denied"), std::string::npos) << view(session).text();
}

// Runs five cycles. Each one connects to a dead port, presses Return to reconnect, and closes the
// tab as soon as the new ssh appears, before the main loop knows it started. In the end no ssh
// child may be left, running or unreaped.
TEST_F(TerminalEndUiTest, ClosingATabWhileItReconnectsLeavesNoSshBehind) {
    knowTheServer();
    Conn conn = savedConnection(sshd_->password, sshd_->user);
    conn.port = 1;  // nothing listens there: each run ends at once
    model_->store.saveConnection(conn, std::nullopt, std::nullopt);
    model_->refresh();
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        model_->connect(conn);
        const AppTab tab = model_->tabs.back();
        shownSession(tab);
        // After this reset the tab is the session's only holder, so closing the tab frees the
        // session while it is still starting ssh.
        session_.reset();  // only the tab holds the session
        ASSERT_TRUE(runMainLoopUntil([&] { return shown(find(*tab_, "terminal-panel")); }, kWait));
        // The ssh children present before Return; any name missing from this set is the
        // reconnect's new ssh.
        const std::set<std::string> before = sshChildren();
        pressReturnIn(*tab_);
        // The new ssh runs before the main loop has heard that it started: the tab closes now.
        ASSERT_TRUE(waitWithoutMainLoop([&] {
            const std::set<std::string> now = sshChildren();
            return std::any_of(now.begin(), now.end(), [&](const std::string& c) { return !before.count(c); });
        })) << "Reconnect starts ssh";
        model_->close(tab);
    }
    std::set<std::string> left;
    EXPECT_TRUE(runMainLoopUntil([&] { return (left = sshChildren()).empty(); }, kWait))
        << "ssh children left, running or unreaped: " << left.size() << ", first " << *left.begin();
}

}  // namespace
}  // namespace brivane
