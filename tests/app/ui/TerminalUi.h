// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the desktop tests of SSH terminal tabs share, against the test sshd under Xvfb: the
// application's own terminal wiring in a shown main window, saved connections to the server,
// the askpass sheet, and real key presses and clicks through xdotool.
// BRIVANE_TEST_SHOTS=<folder> also saves pictures of the tab and the sheets there.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/EditorViews.h"
#include "app/dialogs/AskpassSheet.h"
#include "app/ui/XTestPointer.h"
#include "app/ui/Xdo.h"
#include "app/sessions/AppSessionFactory.h"
#include "app/sessions/terminal/BrivaneTerminalView.h"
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

class TerminalUiFixture : public test::ModelFixture {
protected:
    // How long a login or a command on the server may take on a loaded machine.
    static constexpr std::chrono::seconds kWait{20};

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
        test::runMainLoopFor(std::chrono::milliseconds(100));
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
        EXPECT_TRUE(test::runMainLoopUntil([&] {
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
        if (!test::runMainLoopUntil([&] { return session.status().state == SessionStatus::State::connected; }, kWait)) return false;
        BrivaneTerminalView& terminal = view(session);
        // The first output may still be ssh's (a refused password): typed before the shell's
        // prompt, the line could go to ssh or be dropped by the shell.
        const auto prompted = [&] {
            const std::string text = terminal.text();
            const auto last = text.find_last_not_of(" \n");
            return last != std::string::npos && text[last] == '$';
        };
        if (!test::runMainLoopUntil(prompted, kWait)) return false;
        const char* command = "echo brivane-ok\n";
        vte_terminal_feed_child(VTE_TERMINAL(terminal.widget()), command, -1);
        return test::runMainLoopUntil([&] { return terminal.text().find("\nbrivane-ok") != std::string::npos; }, kWait);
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
        test::runMainLoopUntil([&] {
            GListModel* toplevels = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !sheet; ++i) {
                GObjectPtr<GObject> window(G_OBJECT(g_list_model_get_item(toplevels, i)));
                auto* candidate = dynamic_cast<AskpassSheet*>(Glib::wrap(GTK_WINDOW(window.get())));
                if (candidate && candidate->get_visible()) sheet = candidate;
            }
            return sheet != nullptr;
        }, kWait);
        return sheet;
    }
    bool sheetGone() {
        return test::runMainLoopUntil([&] { return model_->askpassQueue.empty() && !test::find(*window_, "askpass-sheet"); });
    }
    void screenshot(const std::string& name) {
        const char* folder = std::getenv("BRIVANE_TEST_SHOTS");
        if (!folder) return;
        test::runMainLoopFor(std::chrono::milliseconds(400));
        test::runCommand("import -window root " + std::string(folder) + "/" + name + ".png");
    }

    // Runs xdotool with these arguments and waits for it to end while the window keeps answering.
    static void xdotool(const std::vector<std::string>& arguments) { test::xdotool(arguments); }
    // Whether real input can come through xdotool; the reason when not.
    static std::string xdotoolMissing() { return test::xdotoolMissing(); }
    // A point of the widget on the screen, (x, y) from its top-left corner, as xdotool's mousemove
    // takes it. Popovers have surfaces of their own: each point is found through its own.
    static std::vector<std::string> screenPoint(GtkWidget* widget, double x, double y) {
        GtkNative* native = gtk_widget_get_native(widget);
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds));
        double sx = 0;
        double sy = 0;
        gtk_native_get_surface_transform(native, &sx, &sy);
        int ox = 0;
        int oy = 0;
        test::surfaceOrigin(gtk_native_get_surface(native), ox, oy);
        return {std::to_string(static_cast<int>(ox + sx + bounds.origin.x + x)),
                std::to_string(static_cast<int>(oy + sy + bounds.origin.y + y))};
    }
    static std::vector<std::string> screenCentre(GtkWidget* widget) {
        return screenPoint(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
    }
    // xdotool's "mousemove" to the point, then the rest.
    static std::vector<std::string> at(const std::vector<std::string>& point, std::vector<std::string> then) {
        std::vector<std::string> command{"mousemove", point[0], point[1]};
        command.insert(command.end(), then.begin(), then.end());
        return command;
    }
    // The main window's X id, as xdotool takes it.
    std::string windowId() const {
        return std::to_string(test::xid(gtk_native_get_surface(GTK_NATIVE(window_->gobj()))));
    }
    // The window's keyboard focus.
    GtkWidget* focus() const { return gtk_root_get_focus(GTK_ROOT(window_->gobj())); }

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

}  // namespace brivane
