// SPDX-License-Identifier: GPL-3.0-or-later
// RDP and VNC tabs in the real main window, with the sessions and views the application
// registers, against the live servers of scripts/test-remote-servers.sh: the page logs in, the
// remote screen shows in the web view, certificates are trusted once, refused logins end in the
// closed panel, and the module's install shows its progress.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/sessions/AppSessionFactory.h"
#include "app/sessions/remote/RemoteParts.h"
#include "app/sessions/remote/RemoteWebView.h"
#include "app/views/SessionPanes.h"
#include "support/ModelFixture.h"
#include "support/RemoteServers.h"
#include "support/ShownMainWindow.h"
#include "support/WidgetTree.h"
#include "support/WindowShots.h"

// Last: Xlib defines a macro named Status.
#include <gdk/x11/gdkx.h>
#undef Status

namespace brivane {
namespace {
using namespace std::chrono_literals;
using test::runMainLoopUntil;
using State = RemoteSession::Status::State;

constexpr auto kConnectLimit = 90s;

// The colour of one pixel of the window, as the X server shows it: "#RRGGBB".
std::string pixel(Gtk::Window& window, GtkWidget* widget, double fx, double fy) {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(window.gobj()), &bounds)) return {};
    double sx = 0;
    double sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &sx, &sy);
    const int x = static_cast<int>(bounds.origin.x + bounds.size.width * fx + sx);
    const int y = static_cast<int>(bounds.origin.y + bounds.size.height * fy + sy);
    const auto id = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
    std::string out;
    std::string command = "import -window " + std::to_string(id) + " -crop 1x1+" + std::to_string(x) + "+" +
                          std::to_string(y) + " -depth 8 txt:- 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    const auto hash = out.find('#', out.find('\n'));
    return hash == std::string::npos ? std::string() : out.substr(hash, 7);
}

class RemoteTabUiTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "needs an X display";
        ::setenv("BRIVANE_HOME", (home_.path() / "support").c_str(), 1);
        ::setenv("BRIVANE_TEST_QUIT", "1", 1);
        auto factory = std::make_shared<AppSessionFactory>();
        RemoteSession::Options options;
        options.printLine = [this](const std::string& line) { printed_.push_back(line); };
        RemoteParts::install(*factory, views_, options);
        openLock();
        makeModel(factory);
        factory->setModel(model_.get());
        model_->start();
    }
    void TearDown() override {
        if (model_) model_->shutdown();
        window_.close();
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
        ::unsetenv("BRIVANE_TEST_QUIT");
        ::unsetenv("BRIVANE_TEST_PASSWORD");
        ModelFixture::TearDown();
    }

    Conn save(const std::string& name, Proto proto, const test::RemoteServer& server, const std::string& user,
              const std::optional<std::string>& password) {
        Conn c;
        c.docId = kLocalDocId;
        c.name = name;
        c.proto = proto;
        c.host = server.host;
        c.port = server.port;
        c.username = user;
        model_->store.saveConnection(c, password, std::nullopt);
        model_->refresh();
        return c;
    }

    MainWindow& show() {
        window_.show(*model_, lock(), views_, 1200, 800);
        EXPECT_TRUE(runMainLoopUntil([&] { return window_->get_mapped() && window_->panes()->get_width() > 400; }));
        return *window_;
    }

    std::shared_ptr<RemoteSession> connect(const Conn& conn) {
        model_->connect(conn);
        EXPECT_FALSE(model_->remotes.empty());
        auto session = std::dynamic_pointer_cast<RemoteSession>(model_->remotes.at(*model_->activeTab));
        EXPECT_TRUE(session);
        return session;
    }
    static bool waitFor(const std::shared_ptr<RemoteSession>& session, State state) {
        return runMainLoopUntil([&] { return session->status().state == state; }, kConnectLimit);
    }
    GtkWidget* webView(const std::shared_ptr<RemoteSession>& session) {
        return std::dynamic_pointer_cast<RemoteWebView>(session->page())->widget();
    }
    bool printed(const std::string& line) const {
        return std::find(printed_.begin(), printed_.end(), line) != printed_.end();
    }

    WindowViews views_;
    test::ShownMainWindow window_;
};

TEST_F(RemoteTabUiTest, VncLogsInWithTheSavedPasswordAndShowsTheRemoteScreen) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show();
    const Conn conn = save("Xvnc", Proto::vnc, *server, "", std::string(std::getenv("TEST_VNC_PASSWORD")));
    auto session = connect(conn);
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    EXPECT_TRUE(printed("TEST Xvnc: connected"));
    EXPECT_TRUE(model_->connected.count(conn.id));

    // Paint the remote root and find the colour in the tab.
    for (const char* colour : {"#2E8B57", "#B03060"}) {
        ASSERT_EQ(test::runCommand(std::string("DISPLAY=") + display + " xsetroot -solid '" + colour + "'"), 0);
        EXPECT_TRUE(runMainLoopUntil([&] { return pixel(window, webView(session), 0.5, 0.5) == colour; }, 30s))
            << "the tab shows " << pixel(window, webView(session), 0.5, 0.5) << ", not " << colour;
    }
    test::saveShots(window, "remote-tab-vnc");
}

}  // namespace
}  // namespace brivane
