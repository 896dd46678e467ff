// SPDX-License-Identifier: GPL-3.0-or-later
// SSH terminal tabs in the main window against the test sshd, under Xvfb: the model connects a
// saved connection, its tab shows a VTE terminal, and the askpass sheet asks what nothing saved
// could answer. The editor's Save & Connect and Quick Connect end in such a tab too.
// BRIVANE_TEST_SHOTS=<folder> also saves pictures of the tab and the sheets there.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/EditorViews.h"
#include "app/dialogs/AskpassSheet.h"
#include "app/sessions/terminal/BrivaneTerminalView.h"
#include "app/sessions/AppSessionFactory.h"
#include "app/sessions/terminal/TerminalParts.h"
#include "app/sessions/terminal/TerminalTabView.h"
#include "app/views/SessionPanes.h"
#include "app/views/WindowViews.h"
#include "core/util/GObjectPtr.h"
#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/SshCommand.h"
#include "sessions/ssh/TerminalSession.h"
#include "support/ChildProcess.h"
#include "support/EnvGuard.h"
#include "support/ModelFixture.h"
#include "support/ShownMainWindow.h"
#include "support/WidgetTree.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using State = SessionStatus::State;
using test::find;
using test::press;
using test::runMainLoopUntil;
using test::shown;

class TerminalUiTest : public test::ModelFixture {
protected:
    void SetUp() override {
        sshd_ = test::testSshd();
        if (!sshd_) GTEST_SKIP() << test::kNoSshdReason;
        ModelFixture::SetUp();
        // The application's own wiring: its session factory, askpass server and window views.
        auto server = std::make_shared<AskpassServer>(home_ / "askpass.sock");
        auto factory = std::make_shared<AppSessionFactory>();
        TerminalSession::Options options;
        options.settings = &settings_;
        TerminalParts::install(*factory, views_, server, options);
        addEditorViews(views_, lock());
        openLock();
        makeModel(factory, server).start();
        factory->setModel(model_.get());
        ASSERT_TRUE(server->listening()) << server->error();
        window_.show(*model_, lock(), views_, 1100, 640);
        onQueue_ = model_->signalChanged().connect([this](AppModel::Changes changes) {
            if (changes.has(AppModel::Field::askpassQueue) && !model_->askpassQueue.empty()) ++questions_;
        });
    }
    void TearDown() override {
        onQueue_.disconnect();
        if (model_) model_->shutdown();
        window_.close();
        session_.reset();
        test::runMainLoopFor(100ms);
        ModelFixture::TearDown();
    }

    // The server's key, as a known-hosts file ssh accepts without asking.
    void knowTheServer() {
        const std::string command = "ssh-keyscan -p " + sshd_->port + " " + sshd_->host + " > " + knownHosts_.string() + " 2>/dev/null";
        ASSERT_EQ(test::runCommand(command), 0);
    }
    Conn savedConnection(const std::optional<std::string>& password, const std::string& user) {
        Conn c;
        c.docId = kLocalDocId;
        c.name = "test server";
        c.host = sshd_->host;
        c.port = std::stoi(sshd_->port);
        c.username = user;
        model_->store.saveConnection(c, password, std::nullopt);
        model_->refresh();
        return *model_->connection(c.id);
    }
    // Connects as a double-click does; the window shows the new tab.
    TerminalSession& open(const Conn& conn) {
        model_->connect(conn);
        return shownSession(model_->tabs.back());
    }
    // The session of a tab, once the window shows its terminal.
    TerminalSession& shownSession(const AppTab& tab) {
        EXPECT_TRUE(runMainLoopUntil([&] {
            TabContentHost* host = window_->panes()->host(tab.id);
            return host && dynamic_cast<TerminalTabView*>(host->view());
        })) << "the tab shows a terminal";
        tab_ = dynamic_cast<TerminalTabView*>(window_->panes()->host(tab.id)->view());
        // Held here too, so that the session can still be asked after its tab is gone.
        session_ = std::dynamic_pointer_cast<TerminalSession>(model_->terminal(tab));
        return *session_;
    }
    BrivaneTerminalView& view(TerminalSession& session) { return dynamic_cast<BrivaneTerminalView&>(session.engine()); }
    // Once the server has said something, types a command and waits for its output line.
    bool echoes(TerminalSession& session) {
        if (!runMainLoopUntil([&] { return session.status().state == State::connected; }, 20s)) return false;
        BrivaneTerminalView& terminal = view(session);
        // The first output may still be ssh's (a refused password): typed before the shell's
        // prompt, the line could go to ssh or be dropped by the shell.
        const auto prompted = [&] {
            const std::string text = terminal.text();
            const auto last = text.find_last_not_of(" \n");
            return last != std::string::npos && text[last] == '$';
        };
        if (!runMainLoopUntil(prompted, 20s)) return false;
        const char* command = "echo brivane-ok\n";
        vte_terminal_feed_child(VTE_TERMINAL(terminal.widget()), command, -1);
        return runMainLoopUntil([&] { return terminal.text().find("\nbrivane-ok") != std::string::npos; }, 20s);
    }
    // Return as the widget's own key handlers see it.
    static void pressReturnIn(Gtk::Widget& widget) {
        auto controllers = adopt(gtk_widget_observe_controllers(widget.gobj()));
        for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
            GObjectPtr<GObject> controller(G_OBJECT(g_list_model_get_item(controllers.get(), i)));
            if (!GTK_IS_EVENT_CONTROLLER_KEY(controller.get())) continue;
            gboolean handled = FALSE;
            g_signal_emit_by_name(controller.get(), "key-pressed", GDK_KEY_Return, 36u, GdkModifierType(0), &handled);
            if (handled) break;
        }
    }
    // The askpass sheet the window shows for the first question.
    AskpassSheet* waitForSheet() {
        AskpassSheet* sheet = nullptr;
        runMainLoopUntil([&] {
            GListModel* toplevels = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !sheet; ++i) {
                GObjectPtr<GObject> window(G_OBJECT(g_list_model_get_item(toplevels, i)));
                auto* candidate = dynamic_cast<AskpassSheet*>(Glib::wrap(GTK_WINDOW(window.get())));
                if (candidate && candidate->get_visible()) sheet = candidate;
            }
            return sheet != nullptr;
        }, 20s);
        return sheet;
    }
    bool sheetGone() {
        return runMainLoopUntil([&] { return model_->askpassQueue.empty() && !test::find(*window_, "askpass-sheet"); });
    }
    void screenshot(const std::string& name) {
        const char* folder = std::getenv("BRIVANE_TEST_SHOTS");
        if (!folder) return;
        test::runMainLoopFor(400ms);
        test::runCommand("import -window root " + std::string(folder) + "/" + name + ".png");
    }

    std::optional<test::TestSshd> sshd_;
    std::filesystem::path knownHosts_ = home_ / "known_hosts";
    test::EnvGuard knownHostsVariable_{SshCommand::kTestKnownHostsVariable, knownHosts_.string()};
    WindowViews views_;
    test::ShownMainWindow window_;
    TerminalTabView* tab_ = nullptr;
    std::shared_ptr<TerminalSession> session_;
    sigc::connection onQueue_;
    int questions_ = 0;
};

TEST_F(TerminalUiTest, ASavedPasswordLogsInWithoutAnyQuestion) {
    knowTheServer();
    TerminalSession& session = open(savedConnection(sshd_->password, sshd_->user));
    ASSERT_TRUE(runMainLoopUntil([&] { return session.status().state == State::connected; }, 20s)) << view(session).text();
    ASSERT_TRUE(echoes(session)) << view(session).text();
    EXPECT_EQ(questions_, 0);
    EXPECT_FALSE(shown(find(*tab_, "terminal-panel")));
    screenshot("terminal-light");
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
    screenshot("terminal-dark");
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);

    // Logging out closes the tab (close on exit is on by default).
    vte_terminal_feed_child(VTE_TERMINAL(view(session).widget()), "exit\n", -1);
    EXPECT_TRUE(runMainLoopUntil([&] { return model_->tabs.empty(); }, 20s));
}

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
    press(find(*sheet, "default"));

    ASSERT_TRUE(runMainLoopUntil([&] { return session.status().state == State::connected; }, 20s)) << view(session).text();
    ASSERT_TRUE(echoes(session)) << view(session).text();
    EXPECT_TRUE(sheetGone());
    EXPECT_EQ(model_->secret(conn.id, SecretKind::password), sshd_->password);
}

TEST_F(TerminalUiTest, AnUnknownServerBringsTheHostKeyQuestionFirst) {
    TerminalSession& session = open(savedConnection(sshd_->password, sshd_->user));
    AskpassSheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(std::string(sheet->get_title()), "Trust " + sshd_->host + "?");
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(find(*sheet, "default")))), "Trust and Connect");
    EXPECT_FALSE(find(*sheet, "askpass-answer")) << "nothing to type for a trust question";
    screenshot("askpass-trust");
    press(find(*sheet, "default"));

    ASSERT_TRUE(echoes(session)) << view(session).text();
    EXPECT_EQ(questions_, 1) << "the saved password answered the rest";
    EXPECT_FALSE(test::readFile(knownHosts_).empty()) << "the trusted key is remembered";
}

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

TEST_F(TerminalUiTest, AFailedConnectionShowsSshsExitWithReconnectWhichUsesTheEditedRecord) {
    knowTheServer();
    Conn conn = savedConnection(sshd_->password, sshd_->user);
    conn.port = 1;  // nothing listens there
    model_->store.saveConnection(conn, std::nullopt, std::nullopt);
    model_->refresh();
    TerminalSession& session = open(conn);
    GtkWidget* panel = find(*tab_, "terminal-panel");
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(panel); }, 20s)) << view(session).text();
    EXPECT_EQ(test::labelText(find(*tab_, "terminal-message")), "ssh exited with code 255.");
    EXPECT_NE(view(session).text().find("Connection refused"), std::string::npos) << "ssh's words stay behind the panel";
    screenshot("terminal-closed");

    conn.port = std::stoi(sshd_->port);
    model_->store.saveConnection(conn, std::nullopt, std::nullopt);
    model_->refresh();
    pressReturnIn(*tab_);
    EXPECT_FALSE(shown(panel)) << "Return reconnects: connecting again";
    ASSERT_TRUE(echoes(session)) << view(session).text();

    press(find(*tab_, "close-tab"));  // works whatever the state
    EXPECT_TRUE(model_->tabs.empty());
    EXPECT_TRUE(runMainLoopUntil([&] { return session.status().state == State::closed; }, 10s));
}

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

    EXPECT_FALSE(model_->editing) << toastText();
    const std::vector<Conn>& saved = model_->store.doc(work).connections;
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(model_->tabs.size(), 1u) << "Save & Connect opens its tab";
    TerminalSession& session = shownSession(model_->tabs.back());
    EXPECT_EQ(session.connId(), saved[0].id);
    ASSERT_TRUE(echoes(session)) << view(session).text();
    EXPECT_EQ(questions_, 0) << "the typed password was saved and answers ssh";
    EXPECT_EQ(model_->secret(saved[0].id, SecretKind::password), sshd_->password);
}

TEST_F(TerminalUiTest, QuickConnectLogsInWithoutSavingAnything) {
    const std::string work = addWorkspace("work.brvz");
    model_->showQuickConnect = true;
    model_->publish(AppModel::Field::showQuickConnect);
    GtkWidget* sheet = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (sheet = test::shownWindow("Quick Connect")) != nullptr; }));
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
    ASSERT_EQ(model_->adhoc.size(), 1u);
    EXPECT_EQ(session.connId(), model_->adhoc[0].id);
    EXPECT_TRUE(model_->store.doc(work).connections.empty()) << "nothing saved";
    EXPECT_TRUE(model_->store.doc(kLocalDocId).connections.empty());
}

}  // namespace
}  // namespace brivane
