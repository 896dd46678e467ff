// SPDX-License-Identifier: GPL-3.0-or-later
// RDP and VNC tabs in the real main window, with the sessions and views the application
// registers, against the live servers of scripts/test-remote-servers.sh: the page logs in, the
// remote screen shows in the web view, certificates are trusted once, refused logins end in the
// closed panel, and the module's install shows its progress.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <set>

#include "app/dialogs/AskpassSheet.h"
#include "app/editors/QuickConnectLogic.h"
#include "app/pages/PluginViews.h"
#include "app/sessions/AppSessionFactory.h"
#include "app/sessions/remote/RemoteParts.h"
#include "app/sessions/remote/WebEngine.h"
#include "app/sessions/remote/WebPage.h"
#include "app/views/SessionPanes.h"
#include "app/views/TabDescription.h"
#include "core/util/GObjectPtr.h"
#include "core/util/ReadFileBytes.h"
#include "sessions/process/ProcessRunner.h"
#include "sessions/remote/modules/ModuleStore.h"
#include "support/FreePort.h"
#include "support/ModelFixture.h"
#include "support/NextFrames.h"
#include "support/ProcessFiles.h"
#include "support/RemoteServers.h"
#include "support/ShownMainWindow.h"
#include "support/WidgetTree.h"
#include "support/WindowShots.h"
#include "app/dialogs/AskpassSheetLogic.h"
#include "app/ui/Xdo.h"
#include "app/ui/remote/RemappingTypist.h"
#include "app/ui/remote/RemotePicture.h"
#include "app/ui/remote/XClipboard.h"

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

// Colours as "#RRGGBB", equal within what a lossy codec changes.
bool sameColour(const std::string& a, const std::string& b) {
    if (a.size() != 7 || b.size() != 7) return false;
    for (int i = 1; i < 7; i += 2)
        if (std::abs(std::stoi(a.substr(i, 2), nullptr, 16) - std::stoi(b.substr(i, 2), nullptr, 16)) > 8) return false;
    return true;
}


bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// The X display an X server started with "-displayfd 3 3>file" wrote into that file, as ":N".
std::string displayNamedIn(const std::filesystem::path& file) {
    std::string number;
    runMainLoopUntil([&] {
        number = test::readProcessFile(file);
        return !number.empty() && number.back() == '\n';
    });
    return number.empty() ? std::string() : ":" + number.substr(0, number.find('\n'));
}

// An Xvfb display of the test's own, for a server whose picture the test paints.
class OwnDisplay {
public:
    explicit OwnDisplay(const std::filesystem::path& file) {
        ProcessRunner::Command command{"/bin/sh", {"-c", "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'" +
                                                             file.string() + "' >/dev/null 2>&1"}};
        runner_ = std::make_unique<ProcessRunner>(std::move(command));
        runner_->start();
        name_ = displayNamedIn(file);
        EXPECT_FALSE(name_.empty()) << "Xvfb did not start";
    }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<ProcessRunner> runner_;
    std::string name_;
};

// A freerdp shadow server with NLA of the test's own, on the display of the suite's one unless
// given another: its certificate is made afresh in the HOME it is given, so a second server on
// the same port with another HOME presents another certificate. Given port 0 it takes a free
// one, and another should a parallel test take that one first.
class ShadowServer {
public:
    ShadowServer(const std::filesystem::path& home, int port, const std::string& user, const std::string& password,
                 const std::string& display = std::getenv("TEST_RDP_NLA_DISPLAY")) {
        std::filesystem::create_directories(home);
        const std::string sam = (home / "shadow.sam").string();
        const std::string log = (home / "shadow.log").string();
        test::runCommand("echo \"" + user + ":::$(winpr-hash -u " + user + " -p " + password + "):::\" > '" + sam + "'");
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = port != 0 ? port : test::freeLoopbackPort();
            ProcessRunner::Command command{"/bin/sh", {"-c", "exec freerdp-shadow-cli /bind-address:127.0.0.1 /port:" +
                                                                 std::to_string(port_) + " /sec:nla /sam-file:'" + sam +
                                                                 "' +auth >'" + log + "' 2>&1"}};
            command.environment = std::vector<std::string>{"HOME=" + home.string(), "DISPLAY=" + display, "PATH=/usr/bin:/bin"};
            runner_ = std::make_unique<ProcessRunner>(std::move(command));
            runner_->start();
            const pid_t pid = runner_->pid();
            runMainLoopUntil([&] { return acceptsConnections(port_) || !test::running(pid); }, 60s);
            if (test::running(pid) && acceptsConnections(port_)) return;
            if (port != 0) break;
        }
        ADD_FAILURE() << "the shadow server did not start on port " << port_ << ":\n" << test::readProcessFile(log);
    }
    int port() const { return port_; }

private:
    int port_ = 0;
    std::unique_ptr<ProcessRunner> runner_;  // killed and reaped with the server
};

// Serves the module archives as the release does, holding the second half of each until let go.
class SlowRelease {
public:
    SlowRelease() : server_(adopt(soup_server_new(nullptr, nullptr))) {
        soup_server_add_handler(server_.get(), nullptr, &SlowRelease::handle, this, nullptr);
        soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(server_.get());
        base_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~SlowRelease() {
        release();
        soup_server_disconnect(server_.get());
    }
    const std::string& base() const { return base_; }
    // Sends what is held back.
    void release() {
        for (auto& [message, rest] : held_) {
            soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, rest.data(), rest.size());
            soup_message_body_complete(soup_server_message_get_response_body(message));
            soup_server_message_unpause(message);
        }
        held_.clear();
    }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<SlowRelease*>(data);
        const std::string file = std::filesystem::path(path).filename().string();
        std::string archive;
        try {
            archive = readFileBytes(std::filesystem::path(BRIVANE_BUILD_MODULES_DIR) / file);
        } catch (const std::exception&) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        soup_server_message_set_status(message, 200, nullptr);
        soup_message_headers_set_content_length(soup_server_message_get_response_headers(message),
                                                static_cast<goffset>(archive.size()));
        const std::size_t half = archive.size() / 2;
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, archive.data(), half);
        self->held_.emplace_back(message, archive.substr(half));
    }

    GObjectPtr<SoupServer> server_;
    std::string base_;
    std::vector<std::pair<SoupServerMessage*, std::string>> held_;
};

class RemoteTabUiTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "needs an X display";
        ::setenv("BRIVANE_HOME", (home_.path() / "support").c_str(), 1);
        ::setenv("BRIVANE_TEST_QUIT", "1", 1);
        auto factory = std::make_shared<AppSessionFactory>();
        RemoteSession::Options options;
        options.answerTimeout = answerTimeout_;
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

    MainWindow& show(int width = 1200, int height = 800) {
        window_.show(*model_, lock(), views_, width, height);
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
    // The suite's Xvnc showing `card` (grained: sent as JPEG), and a tab connected to it; none when
    // that failed.
    std::shared_ptr<RemoteSession> connectToCard(const std::string& name, const test::ColourCard& card,
                                                 bool grain = false) {
        if (!card.paint(std::getenv("TEST_VNC_DISPLAY"), 1024, 768, grain)) {
            ADD_FAILURE() << "the colour card was not painted";
            return nullptr;
        }
        auto session = connect(save(name, Proto::vnc, *test::remoteServer("TEST_VNC"), "",
                                    std::string(std::getenv("TEST_VNC_PASSWORD"))));
        if (waitFor(session, State::connected)) return session;
        ADD_FAILURE() << session->status().message;
        return nullptr;
    }
    GtkWidget* webView(const std::shared_ptr<RemoteSession>& session) {
        return std::dynamic_pointer_cast<WebPage>(session->page())->widget();
    }
    bool printed(const std::string& line) const {
        return std::find(printed_.begin(), printed_.end(), line) != printed_.end();
    }
    // Waits for the first question of the queue and answers it as the askpass sheet does.
    std::optional<AskpassRequest> waitForQuestion() {
        if (!runMainLoopUntil([&] { return !model_->askpassQueue.empty(); }, kConnectLimit)) return std::nullopt;
        return model_->askpassQueue.front();
    }
    void answer(const std::optional<std::string>& text) {
        const AskpassRequest request = model_->askpassQueue.front();
        model_->askpassQueue.erase(model_->askpassQueue.begin());
        model_->publish(AppModel::Field::askpassQueue);
        request.reply(text, false);
    }
    // Questions come up in the askpass sheet, as the application shows them.
    void useTheSheet() {
        views_.askpass = [](AppModel& model, Gtk::Window& parent, const AskpassRequest& request) {
            return std::unique_ptr<Gtk::Window>(std::make_unique<AskpassSheet>(&parent, model, request));
        };
    }
    // The sheet with this title once it is on screen and laid out; none when it never came.
    Gtk::Window* sheetTitled(const std::string& title) {
        GtkWidget* found = nullptr;
        runMainLoopUntil(
            [&] {
                found = test::shownWindow(title);
                GtkWidget* field = found ? test::find(found, "askpass-answer") : nullptr;
                return field && gtk_widget_get_mapped(field) && gtk_widget_get_width(field) > 0;
            },
            kConnectLimit);
        if (!found) return nullptr;
        Gtk::Window* sheet = Glib::wrap(GTK_WINDOW(found));
        test::nextFrames(*sheet);
        return sheet;
    }
    // Clicks into a field of the sheet and types the text there with real keys.
    static bool typeInto(Gtk::Window& sheet, const char* field, const std::string& text) {
        GtkWidget* entry = test::find(sheet, field);
        if (!entry) return false;
        std::vector<std::string> command{"mousemove"};
        for (const std::string& a : test::xdoPoint(sheet, entry)) command.push_back(a);
        command.insert(command.end(), {"click", "1", "type", "--delay", "5", text});
        test::xdotool(command);
        return runMainLoopUntil([&] { return gtk_editable_get_text(GTK_EDITABLE(entry)) == text; });
    }
    // Return, typed into the sheet under the pointer; true once the question it shows is answered.
    bool pressReturn() {
        if (model_->askpassQueue.empty()) return false;
        const std::string shown = model_->askpassQueue.front().id;
        test::xdotool({"key", "Return"});
        return runMainLoopUntil([&] {
            return std::none_of(model_->askpassQueue.begin(), model_->askpassQueue.end(),
                                [&](const AskpassRequest& r) { return r.id == shown; });
        });
    }
    // Connected, or asked a question first.
    bool connectedOrAsked(const std::shared_ptr<RemoteSession>& session) {
        return runMainLoopUntil(
            [&] { return session->status().state == State::connected || !model_->askpassQueue.empty(); },
            kConnectLimit);
    }
    // Through the question's sheet, typed with real keys, "Save in Brivane" on: a password the
    // server refuses is not kept; the right one logs in and is kept, so the next connection
    // asks nothing.
    void keepsWhatIsTypedWithSaveOn(const Conn& conn, const std::string& title, const std::string& message,
                                    const std::string& password) {
        auto kept = [&] { return model_->store.secretForConnection(conn.id, SecretKind::password); };
        auto session = connect(conn);
        Gtk::Window* sheet = sheetTitled(title);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(test::labelText(test::find(*sheet, "askpass-message")), message);
        ASSERT_TRUE(gtk_switch_get_active(GTK_SWITCH(test::find(*sheet, "save")))) << "Save in Brivane starts on";
        ASSERT_TRUE(typeInto(*sheet, "askpass-answer", "not-" + password));
        ASSERT_TRUE(pressReturn());
        ASSERT_TRUE(waitFor(session, State::closed));
        EXPECT_TRUE(session->authFailed()) << session->status().message;
        EXPECT_FALSE(kept()) << "a refused password was kept";

        // "Try Another Password".
        test::press(test::find(*window_, "reconnect"));
        sheet = sheetTitled(title);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(gtk_switch_get_active(GTK_SWITCH(test::find(*sheet, "save"))));
        ASSERT_TRUE(typeInto(*sheet, "askpass-answer", password));
        ASSERT_TRUE(pressReturn());
        ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
        EXPECT_EQ(kept(), password);
        closeActiveTab();

        session = connect(conn);
        ASSERT_TRUE(connectedOrAsked(session));
        EXPECT_TRUE(model_->askpassQueue.empty()) << "asked again for a saved password";
        EXPECT_TRUE(waitFor(session, State::connected)) << session->status().message;
    }
    void closeActiveTab() {
        const auto tab = std::find_if(model_->tabs.begin(), model_->tabs.end(),
                                      [&](const AppTab& t) { return t.id == *model_->activeTab; });
        model_->close(*tab);
    }
    // The closed panel as the user sees it.
    GtkWidget* closedPanel() { return test::find(*window_, "remote-closed"); }
    // What the tab's web view shows now.
    test::Picture picture(const std::shared_ptr<RemoteSession>& session) { return test::grab(*window_, webView(session)); }
    // Waits until the tab shows a picture that `fits`, and gives the last one seen.
    test::Picture waitForPicture(const std::shared_ptr<RemoteSession>& session,
                                 const std::function<bool(const test::Picture&)>& fits) {
        test::Picture last;
        runMainLoopUntil(
            [&] {
                last = picture(session);
                return last.width > 0 && fits(last);
            },
            60s);
        return last;
    }
    // Leaves the picture for a person to look at, where BRIVANE_TEST_SHOTS names a folder.
    void keep(const test::Picture& shown, const std::string& name) {
        if (const char* folder = std::getenv("BRIVANE_TEST_SHOTS"); folder && *folder)
            shown.save(std::string(folder) + "/" + name + ".png");
    }

    std::chrono::milliseconds answerTimeout_ = 30s;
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
        EXPECT_TRUE(runMainLoopUntil([&] { return sameColour(pixel(window, webView(session), 0.5, 0.5), colour); }, 30s))
            << "the tab shows " << pixel(window, webView(session), 0.5, 0.5) << ", not " << colour;
    }
    test::saveShots(window, "remote-tab-vnc");
}

TEST_F(RemoteTabUiTest, VncAsksThroughThePageAndARefusedPasswordEndsInTheClosedPanel) {
    const auto server = test::remoteServer("TEST_VNC");
    if (!server) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show();

    // No saved password: the page asks, and the test hook answers.
    ::setenv("BRIVANE_TEST_PASSWORD", std::getenv("TEST_VNC_PASSWORD"), 1);
    const Conn hooked = save("Xvnc by hook", Proto::vnc, *server, "", std::nullopt);
    auto session = connect(hooked);
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    EXPECT_TRUE(printed("TEST Xvnc by hook: connected"));
    EXPECT_TRUE(test::usable(test::find(window, "send-clipboard")));
    closeActiveTab();
    ::unsetenv("BRIVANE_TEST_PASSWORD");

    const Conn wrong = save("Xvnc wrong", Proto::vnc, *server, "", std::string("wrong-pw"));
    session = connect(wrong);
    ASSERT_TRUE(waitFor(session, State::closed));
    EXPECT_TRUE(session->authFailed()) << session->status().message;
    ASSERT_TRUE(runMainLoopUntil([&] { return test::onScreen(closedPanel()); }));
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(test::find(window, "reconnect"))), std::string("Try Another Password"));
    EXPECT_FALSE(test::usable(test::find(window, "ctrl-alt-del")));
    EXPECT_FALSE(test::usable(test::find(window, "full-screen")));
    EXPECT_FALSE(test::usable(test::find(window, "scale-to-window")));
    EXPECT_EQ(model_->connected.count(wrong.id), 0u);
    test::saveShots(window, "remote-tab-closed");

    // "Try Another Password" asks, offering to replace the saved one; a typed password that the
    // server refuses is not kept.
    auto typeInQuestion = [&](const std::string& typed) {
        const auto question = waitForQuestion();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->message, "The saved password didn't work. VNC password");
        AskpassSheetLogic sheet(*model_, *question);
        ASSERT_TRUE(sheet.offersSaveInBrivane());
        sheet.answer = typed;
        sheet.save = true;
        sheet.accept();
    };
    test::press(test::find(window, "reconnect"));
    typeInQuestion("typo");
    ASSERT_TRUE(runMainLoopUntil([&] { return session->status().state == State::closed; }, kConnectLimit));
    EXPECT_TRUE(session->authFailed());
    EXPECT_EQ(model_->secret(wrong.id, SecretKind::password), "wrong-pw");

    test::press(test::find(window, "reconnect"));
    typeInQuestion(std::getenv("TEST_VNC_PASSWORD"));
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    EXPECT_EQ(model_->secret(wrong.id, SecretKind::password), std::string(std::getenv("TEST_VNC_PASSWORD")));
}

TEST_F(RemoteTabUiTest, VncAsksInTheSheetAndKeepsAPasswordTypedWithSaveOn) {
    const auto server = test::remoteServer("TEST_VNC");
    if (!server) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    if (const std::string missing = test::xdotoolMissing(); !missing.empty()) GTEST_SKIP() << missing;
    useTheSheet();
    show();
    keepsWhatIsTypedWithSaveOn(save("Xvnc typed", Proto::vnc, *server, "", std::nullopt), "Log in to Xvnc typed",
                               "VNC password", std::getenv("TEST_VNC_PASSWORD"));
}

TEST_F(RemoteTabUiTest, RdpTrustsTheCertificateOnceAndNoticesWhenItChanges) {
    const auto suite = test::remoteServer("TEST_RDP_NLA");
    if (!suite || !std::getenv("TEST_RDP_NLA_DISPLAY")) GTEST_SKIP() << test::noRemoteServerReason("TEST_RDP_NLA");
    MainWindow& window = show();
    const int port = test::freeLoopbackPort();
    const std::string user = "tester";
    const std::string password = "Pw-" + newRecordId().substr(0, 8);
    const std::string key = "rdp:[127.0.0.1]:" + std::to_string(port);
    const Conn conn = save("Shadow", Proto::rdp, {"127.0.0.1", port}, user, password);

    std::string trusted;
    {
        ShadowServer first(home_.path() / "shadow-a", port, user, password);
        auto session = connect(conn);
        const auto question = waitForQuestion();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->kind, AskpassRequest::Kind::hostKey);
        EXPECT_EQ(question->title, "Trust 127.0.0.1?");
        const std::string first_line = "First connection to 127.0.0.1:" + std::to_string(port) + ".";
        EXPECT_EQ(question->message.rfind(first_line, 0), 0u) << question->message;
        // The page waits for the answer behind the connecting panel.
        EXPECT_TRUE(test::onScreen(test::find(window, "remote-connecting")));
        EXPECT_FALSE(test::usable(test::find(window, "windows-key")));
        test::saveShots(window, "remote-tab-connecting");
        trusted = question->message.substr(question->message.rfind('\n') + 1);
        EXPECT_EQ(trusted.rfind("SHA256:", 0), 0u);
        answer(std::string("yes"));
        ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
        EXPECT_EQ(model_->store.knownHost(key), trusted);
        // The shadow server shares its display's picture: paint it and find it in the tab.
        const std::string display = std::getenv("TEST_RDP_NLA_DISPLAY");
        ASSERT_EQ(test::runCommand("DISPLAY=" + display + " xsetroot -solid '#4682B4'"), 0);
        EXPECT_TRUE(
            runMainLoopUntil([&] { return sameColour(pixel(window, webView(session), 0.5, 0.5), "#4682B4"); }, 30s))
            << "the tab shows " << pixel(window, webView(session), 0.5, 0.5);
        EXPECT_TRUE(test::onScreen(test::find(window, "windows-key")));
        EXPECT_FALSE(test::find(window, "scale-to-window") && test::onScreen(test::find(window, "scale-to-window")));
        test::saveShots(window, "remote-tab-rdp");
        closeActiveTab();

        // Known now: no question the second time.
        session = connect(conn);
        ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
        EXPECT_TRUE(model_->askpassQueue.empty());
        closeActiveTab();
    }

    ShadowServer second(home_.path() / "shadow-b", port, user, password);
    auto session = connect(conn);
    const auto question = waitForQuestion();
    ASSERT_TRUE(question);
    const std::string warning = "WARNING: the certificate of 127.0.0.1:" + std::to_string(port) + " has CHANGED.";
    EXPECT_EQ(question->message.rfind(warning, 0), 0u) << question->message;
    EXPECT_NE(question->message.find("Was: " + trusted + "\nNow: SHA256:"), std::string::npos) << question->message;
    answer(std::string("no"));
    ASSERT_TRUE(waitFor(session, State::closed));
    EXPECT_EQ(model_->store.knownHost(key), trusted);
}

TEST_F(RemoteTabUiTest, RdpWithAWrongPasswordOffersAnother) {
    const auto server = test::remoteServer("TEST_RDP_NLA");
    if (!server) GTEST_SKIP() << test::noRemoteServerReason("TEST_RDP_NLA");
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";  // the model reads its environment through the fixture
    MainWindow& window = show();
    const Conn conn = save("Shadow wrong", Proto::rdp, *server, std::getenv("TEST_RDP_NLA_USER"), std::string("wrong"));
    auto session = connect(conn);
    ASSERT_TRUE(waitFor(session, State::closed));
    EXPECT_TRUE(session->authFailed()) << session->status().message;
    ASSERT_TRUE(runMainLoopUntil([&] { return test::onScreen(closedPanel()); }));
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(test::find(window, "reconnect"))), std::string("Try Another Password"));
    const RemoteSession::Status refused = session->status();

    // It asks although a password is saved.
    test::press(test::find(window, "reconnect"));
    const auto question = waitForQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message, std::string("Windows password for ") + std::getenv("TEST_RDP_NLA_USER"));
    // Cancelled, the tab says again why the login failed, and offers another password.
    answer(std::nullopt);
    EXPECT_EQ(session->status().state, State::closed);
    EXPECT_EQ(session->status().message, refused.message);
    EXPECT_TRUE(session->authFailed());
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(test::find(window, "reconnect"))), std::string("Try Another Password"));
}

TEST_F(RemoteTabUiTest, RdpWithAPasswordTypedInTheSheetKeepsItWhenSaveIsOn) {
    const auto server = test::remoteServer("TEST_RDP_NLA");
    if (!server) GTEST_SKIP() << test::noRemoteServerReason("TEST_RDP_NLA");
    if (const std::string missing = test::xdotoolMissing(); !missing.empty()) GTEST_SKIP() << missing;
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";
    useTheSheet();
    show();
    const std::string user = std::getenv("TEST_RDP_NLA_USER");
    keepsWhatIsTypedWithSaveOn(save("Shadow typed", Proto::rdp, *server, user, std::nullopt), "Connect to Shadow typed",
                               "Windows password for " + user, std::getenv("TEST_RDP_NLA_PASSWORD"));
}

// Quick Connect to a Remote Desktop without a user: the user and password typed into the one
// question log in, and the tab stays the same tab, named and drawn as the connection.
TEST_F(RemoteTabUiTest, RdpWithoutAUserLogsInAsTheOneTypedIntoTheQuestion) {
    const auto server = test::remoteServer("TEST_RDP_NLA");
    if (!server) GTEST_SKIP() << test::noRemoteServerReason("TEST_RDP_NLA");
    if (const std::string missing = test::xdotoolMissing(); !missing.empty()) GTEST_SKIP() << missing;
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";
    useTheSheet();
    MainWindow& window = show();
    const std::string user = std::getenv("TEST_RDP_NLA_USER");
    const std::string address = server->host + ":" + std::to_string(server->port);
    QuickConnectLogic quick(*model_, lock());
    quick.setProto(Proto::rdp);
    quick.host = address;
    ASSERT_TRUE(quick.connect());
    ASSERT_EQ(model_->tabs.size(), 1u);
    const AppTab tab = model_->tabs[0];
    const TabLook look{server->host, "display", true};
    EXPECT_EQ(TabDescription::describe(tab, *model_), look);

    Gtk::Window* sheet = sheetTitled("Connect to " + server->host);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(test::labelText(test::find(*sheet, "askpass-message")), "Windows password for " + server->host);
    ASSERT_TRUE(typeInto(*sheet, "user", user));
    ASSERT_TRUE(typeInto(*sheet, "askpass-answer", std::getenv("TEST_RDP_NLA_PASSWORD")));
    ASSERT_TRUE(pressReturn());
    auto session = std::dynamic_pointer_cast<RemoteSession>(model_->remotes[tab.id]);
    ASSERT_TRUE(session) << "the tab's session went with its tab";
    ASSERT_TRUE(connectedOrAsked(session));
    EXPECT_TRUE(model_->askpassQueue.empty()) << "asked a second time";
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;

    ASSERT_EQ(model_->tabs.size(), 1u);
    EXPECT_EQ(model_->tabs[0], tab) << "the tab was replaced";
    EXPECT_EQ(TabDescription::describe(tab, *model_), look);
    EXPECT_EQ(model_->remotes.size(), 1u);
    ASSERT_EQ(model_->adhoc.size(), 1u) << "the Quick Connect connection went";
    EXPECT_EQ(model_->adhoc[0].username, user);
    EXPECT_EQ(test::labelText(test::find(window, "remote-address")), user + "@" + address);
}

// xrdp's login screen as the server draws it: its window (the colours scripts/test-remote-servers.sh
// gives it) upright on the background, its edges straight down every row. xrdp pads each bitmap
// to a width that is a multiple of 4, which the client drew sheared. Without a password the page
// asks for no automatic logon, so xrdp shows its login window.
TEST_F(RemoteTabUiTest, XrdpOverTlsReachesItsLoginScreen) {
    const auto server = test::remoteServer("TEST_RDP_TLS");
    if (!server) GTEST_SKIP() << test::noRemoteServerReason("TEST_RDP_TLS");
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";  // the model reads its environment through the fixture
    MainWindow& window = show();
    const Conn conn = save("xrdp", Proto::rdp, *server, "nobody", std::nullopt);
    auto session = connect(conn);
    ASSERT_TRUE(waitForQuestion());
    answer(std::string());
    const bool connected = waitFor(session, State::connected);
    ASSERT_TRUE(connected) << session->status().message;
    EXPECT_TRUE(printed("TEST xrdp: connected"));

    const test::Rgb background = test::Rgb::parse("#009CB5");
    const test::Rgb panel = test::Rgb::parse("#DEDEDE");
    // Where the panel's grey begins and ends in each row of its middle.
    auto edges = [&](const test::Picture& p) {
        const test::Box box = p.boxOf(panel, 6);
        std::vector<std::pair<int, int>> rows;
        for (int y = box.top + 30; y < box.bottom - 30; ++y) {
            int first = -1;
            int last = -1;
            for (int x = box.left; x <= box.right; ++x)
                if (p.at(x, y).near(panel, 6)) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first >= 0) rows.emplace_back(first, last);
        }
        return rows;
    };
    auto spread = [](const std::vector<std::pair<int, int>>& rows, bool right) {
        int least = 1 << 20;
        int most = -1;
        for (const auto& [first, last] : rows) {
            least = std::min(least, right ? last : first);
            most = std::max(most, right ? last : first);
        }
        return most - least;
    };
    const test::Picture shown = waitForPicture(session, [&](const test::Picture& p) {
        const auto rows = edges(p);
        return p.boxOf(panel, 6).count > 20000 && rows.size() > 100 && spread(rows, false) <= 2 && spread(rows, true) <= 2;
    });
    keep(shown, "xrdp-login");
    test::saveShots(window, "remote-tab-xrdp");
    const auto rows = edges(shown);
    ASSERT_GT(rows.size(), 100u) << "no login window; the tab showed " << shown.describe();
    EXPECT_LE(spread(rows, false), 2) << "the login window is drawn sheared";
    EXPECT_LE(spread(rows, true), 2) << "the login window is drawn sheared";
    EXPECT_GT(shown.boxOf(background, 6).count, shown.boxOf(panel, 6).count) << "not on xrdp's background";
}

TEST_F(RemoteTabUiTest, TheInstallShowsItsProgressUntilTheModuleIsThere) {
    const auto server = test::remoteServer("TEST_VNC");
    if (!server) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    if (!Module::noVNC.release()) GTEST_SKIP() << "this build lists no noVNC module (no npm)";
    SlowRelease release;
    ModuleManifest manifest = ModuleManifest::compiled();
    manifest.archiveFolders.clear();
    // The release comes from the test's host whatever repository and version this build names.
    manifest.releaseHost = release.base();
    manifest.releasesRepo = "brivane/brivane";
    manifest.version = "1.0.0";
    ModuleManifest::setCurrent(manifest);
    MainWindow& window = show();

    const Conn conn = save("Xvnc first use", Proto::vnc, *server, "", std::string(std::getenv("TEST_VNC_PASSWORD")));
    auto session = connect(conn);
    EXPECT_EQ(session->status().state, State::installing);
    GtkWidget* percent = test::find(window, "module-percent");
    // Half the archive has come: the bar catches up with it, however the bytes were spread.
    ASSERT_TRUE(percent);
    runMainLoopUntil(
        [&] { return test::labelText(percent) == "50%" || session->status().state != State::installing; }, 60s);
    ASSERT_EQ(test::labelText(percent), "50%") << session->status().message;
    EXPECT_TRUE(test::onScreen(test::find(window, "module-progress")));
    EXPECT_FALSE(test::usable(test::find(window, "send-clipboard")));
    test::saveShots(window, "remote-tab-installing");

    release.release();
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    EXPECT_FALSE(test::onScreen(test::find(window, "module-progress")));
    EXPECT_TRUE(Module::noVNC.root());
    EXPECT_TRUE(printed("TEST Xvnc first use: installing"));
    ModuleManifest::setCurrent(ModuleManifest::compiled());
}

// A loopback port that takes connections and never says a word.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The key presses an X display's focused window gets: a small window of the test's own on a
// remote server's display takes the keyboard there, so the test sees what reached the server,
// and reads them as an application does: with the keyboard map of the moment, read again when
// the server changes it.
class KeyCatcher {
public:
    explicit KeyCatcher(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (!display_) return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = KeyPressMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 8, 8, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XSync(display_, False);
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    ~KeyCatcher() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    bool ready() const { return display_ != nullptr; }
    // The names of the keys pressed so far ("a", "Return", "Delete").
    const std::vector<std::string>& keys() {
        while (display_ && XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
            if (event.type != KeyPress) continue;
            const KeySym sym = XLookupKeysym(&event.xkey, 0);
            if (const char* name = XKeysymToString(sym)) keys_.emplace_back(name);
            KeySym typed = NoSymbol;
            char bytes[16];
            XLookupString(&event.xkey, bytes, sizeof bytes, &typed, nullptr);
            if (const gunichar c = gdk_keyval_to_unicode(static_cast<guint>(typed)); c >= 0x20) {
                char utf8[6];
                text_.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
            }
        }
        return keys_;
    }
    long count(const std::string& key) { return std::count(keys().begin(), keys().end(), key); }
    // The text the keys typed so far.
    const std::string& text() {
        keys();
        return text_;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    std::vector<std::string> keys_;
    std::string text_;
};

// Small windows on an X display, each with a 1-pixel black border, until let go: for its server,
// each is an update of that window's size.
class BorderedWindows {
public:
    BorderedWindows(const std::string& display, const std::vector<test::Box>& boxes)
        : display_(XOpenDisplay(display.c_str())) {
        if (!display_) return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        for (const test::Box& box : boxes) {
            const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), box.left, box.top,
                                                      box.width() - 2, box.height() - 2, 1, 0x000000, 0xD2B48C);
            XChangeWindowAttributes(display_, window, CWOverrideRedirect, &attributes);
            XMapRaised(display_, window);
            windows_.push_back(window);
        }
        XSync(display_, False);
    }
    ~BorderedWindows() {
        if (!display_) return;
        for (const Window window : windows_) XDestroyWindow(display_, window);
        XCloseDisplay(display_);
    }
    bool shown() const { return display_ != nullptr; }

private:
    Display* display_ = nullptr;
    std::vector<Window> windows_;
};

// The suite's Xvnc paints a colour card; the tab shows it scaled, and switching scaling off
// leaves nothing of the larger picture around the smaller one.
TEST_F(RemoteTabUiTest, VncScreenLeavesNothingBehindWhenTheCanvasShrinks) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show(1400, 900);
    const test::ColourCard card;
    auto session = connectToCard("Xvnc card", card);
    ASSERT_TRUE(session);
    // Scaled up to the tab: the square is taller than its 384 pixels.
    test::Picture shown = waitForPicture(session, [&](const test::Picture& p) { return p.boxOf(card.square).height() > 390; });
    keep(shown, "vnc-scaled");
    ASSERT_GT(shown.boxOf(card.square).height(), 390) << "the tab is too small to scale the desktop up";

    gtk_check_button_set_active(GTK_CHECK_BUTTON(test::find(window, "scale-to-window")), FALSE);
    // At its own size, centred: nothing of the card lies outside the 1024 x 768 in the middle.
    test::Box expected;
    shown = waitForPicture(session, [&](const test::Picture& p) {
        expected = {(p.width - 1024) / 2, (p.height - 768) / 2, (p.width - 1024) / 2 + 1023, (p.height - 768) / 2 + 767};
        return std::abs(p.boxOf(card.square).height() - 384) <= 2 && p.countOutside(card.background, expected) == 0 &&
               p.countOutside(card.square, expected) == 0;
    });
    keep(shown, "vnc-unscaled");
    EXPECT_NEAR(shown.boxOf(card.square).height(), 384, 2);
    EXPECT_EQ(shown.countOutside(card.background, expected), 0) << "a stale picture stays around the desktop";
    EXPECT_EQ(shown.countOutside(card.square, expected), 0);
    test::saveShots(window, "remote-tab-vnc-unscaled");
}

// Uninstall on the Plugins page takes the module away at once, without a question, while a tab
// runs it: the tab has its page loaded and goes on showing the remote screen.
TEST_F(RemoteTabUiTest, VncScreenGoesOnWithoutItsModule) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    addPluginViews(views_);
    MainWindow& window = show();
    const Conn conn = save("Xvnc kept", Proto::vnc, *server, "", std::string(std::getenv("TEST_VNC_PASSWORD")));
    auto session = connect(conn);
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    const TabId vnc = *model_->activeTab;
    ASSERT_TRUE(Module::noVNC.root());

    model_->show(TabKind::plugins());
    GtkWidget* uninstall = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        GtkWidget* row = test::find(window, "module:novnc");
        uninstall = row ? test::find(row, "uninstall") : nullptr;
        return uninstall && test::onScreen(uninstall);
    }));
    test::press(uninstall);
    EXPECT_FALSE(Module::noVNC.root()) << "uninstalling asked first, or did nothing";

    model_->select(vnc);
    for (const char* colour : {"#4682B4", "#CD853F"}) {
        ASSERT_EQ(test::runCommand(std::string("DISPLAY=") + display + " xsetroot -solid '" + colour + "'"), 0);
        EXPECT_TRUE(runMainLoopUntil([&] { return sameColour(pixel(window, webView(session), 0.5, 0.5), colour); }, 30s))
            << "the tab shows " << pixel(window, webView(session), 0.5, 0.5) << ", not " << colour;
    }
    EXPECT_EQ(session->status().state, State::connected);
    test::saveShots(window, "remote-tab-vnc-without-module");
}

// A screen like a photograph, which the server sends as JPEG, shows in the tab: the square in
// its colour, square and in the middle.
TEST_F(RemoteTabUiTest, VncScreenSentAsJpegShowsInTheTab) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show(1400, 900);
    const test::ColourCard card;
    auto session = connectToCard("Xvnc photo", card, true);
    ASSERT_TRUE(session);
    constexpr int kGrain = 48;
    const test::Picture shown = waitForPicture(session, [&](const test::Picture& p) {
        const test::Box square = p.boxOf(card.square, kGrain);
        return square.height() > 390 && square.count > 0.9 * square.width() * square.height();
    });
    keep(shown, "vnc-photo");
    const test::Box square = shown.boxOf(card.square, kGrain);
    ASSERT_GT(square.height(), 390) << "the picture did not arrive scaled to the tab";
    EXPECT_GT(square.count, 0.9 * square.width() * square.height()) << "the square is not whole";
    EXPECT_NEAR(double(square.width()) / square.height(), 1.0, 0.03);
    EXPECT_NEAR((square.left + square.right) / 2.0, shown.width / 2.0, 8);
    test::saveShots(window, "remote-tab-vnc-photo");
}

constexpr const char* kTerminalBackground = "#1E1E1E";

// Paints the root window of the X display `display` as a terminal window showing `command`'s
// output under a prompt; true when that worked.
bool paintTerminal(const std::string& display, int width, int height, const std::string& command) {
    const std::string file = "/tmp/brivane-terminal-" + std::to_string(::getpid()) + ".png";
    // Double-quoted for the shell, which runs the command into the text.
    const std::string shown = command.empty() ? "\"$ \"" : "\"$ " + command + "\n$( (" + command + ") 2>/dev/null)\n$ \"";
    const std::string draw = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                             " xc:'" + kTerminalBackground + "' -font DejaVu-Sans-Mono -pointsize 13 -fill '#D0D0D0' -annotate +6+16 " +
                             shown + " '" + file + "'";
    if (test::runCommand(draw) != 0) return false;
    test::runCommand("DISPLAY=" + display + " display -window root '" + file + "'");
    std::remove(file.c_str());
    return true;
}

// A listing in a terminal, then cleared: the tab ends with the server's own picture, however
// the server sent the text (x11vnc sends it as JPEG, and never again what did not change).
TEST_F(RemoteTabUiTest, VncScreenSettlesToTheServersPictureOnceStill) {
    MainWindow& window = show(1400, 900);
    int tested = 0;
    for (const auto& [prefix, name] : {std::pair<std::string, std::string>{"TEST_X11VNC", "x11vnc"}, {"TEST_VNC", "Xvnc"}}) {
        SCOPED_TRACE(name);
        const auto server = test::remoteServer(prefix);
        const char* display = std::getenv((prefix + "_DISPLAY").c_str());
        if (!server || !display) continue;
        ++tested;
        test::Picture own = test::screenshot(display);
        ASSERT_GT(own.width, 0);
        const int width = own.width;
        const int height = own.height;
        ASSERT_TRUE(paintTerminal(display, width, height, "ls -la /usr/bin | head -40"));
        const Conn conn = save(name + " listing", Proto::vnc, *server, "", std::string(std::getenv((prefix + "_PASSWORD").c_str())));
        auto session = connect(conn);
        ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
        gtk_check_button_set_active(GTK_CHECK_BUTTON(test::find(window, "scale-to-window")), FALSE);
        // At its own size: where the terminal's background begins (its corners are that colour).
        const auto desktop = [&](const test::Picture& p) {
            const test::Box at = p.boxOf(test::Rgb::parse(kTerminalBackground), 2);
            return p.part({at.left, at.top, at.left + width - 1, at.top + height - 1});
        };
        // The listing arrives, as near as a lossy codec brings it.
        own = test::screenshot(display);
        test::Picture shown = waitForPicture(session, [&](const test::Picture& p) {
            return test::differences(desktop(p), own, 96).count < width * height / 200;
        });
        keep(shown, name + "-listing");
        ASSERT_LT(test::differences(desktop(shown), own, 96).count, width * height / 200) << shown.describe();

        ASSERT_TRUE(paintTerminal(display, width, height, ""));
        own = test::screenshot(display);
        shown = waitForPicture(session, [&](const test::Picture& p) { return test::differences(desktop(p), own).count == 0; });
        keep(desktop(shown), name + "-cleared");
        keep(own, name + "-cleared-server");
        const test::Box wrong = test::differences(desktop(shown), own);
        EXPECT_EQ(wrong.count, 0) << "the cleared listing still shows in " << wrong.count << " pixels between ("
                                  << wrong.left << ", " << wrong.top << ") and (" << wrong.right << ", " << wrong.bottom << ")";
        closeActiveTab();
    }
    if (!tested) GTEST_SKIP() << test::noRemoteServerReason("TEST_X11VNC");
}

// In a split, the remote tab keeps to its pane: its toolbar whole, its desktop scaled into the
// pane's width, the other pane as wide as the split makes it.
TEST_F(RemoteTabUiTest, VncScreenFitsItsPaneInASplit) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show(1200, 800);
    const test::ColourCard card;
    auto session = connectToCard("Xvnc split", card);
    ASSERT_TRUE(session);
    const TabId remoteTab = *model_->activeTab;
    model_->show(TabKind::help());
    model_->splitRight(remoteTab);
    GtkWidget* tab = test::find(window, "remote-tab");
    GtkWidget* pane = gtk_widget_get_parent(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return test::onScreen(tab) && gtk_widget_get_width(pane) > 0; }));
    // Whatever the panes' widths, the tab is no wider than its pane.
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_width(tab) <= gtk_widget_get_width(pane); }))
        << "the tab is " << gtk_widget_get_width(tab) << " wide in a pane of " << gtk_widget_get_width(pane);
    graphene_rect_t button;
    graphene_rect_t inPane;
    ASSERT_TRUE(gtk_widget_compute_bounds(test::find(window, "full-screen"), pane, &button));
    ASSERT_TRUE(gtk_widget_compute_bounds(pane, pane, &inPane));
    EXPECT_LE(button.origin.x + button.size.width, inPane.size.width) << "\"Full Screen\" is cut";
    // The desktop is scaled into the web view it got, whole, with its proportions.
    EXPECT_LE(gtk_widget_get_width(webView(session)), gtk_widget_get_width(pane));
    const test::Picture shown = waitForPicture(session, [&](const test::Picture& p) {
        const test::Box desktop = p.boxOf(card.background);
        return !desktop.empty() && desktop.width() >= p.width - 4 &&
               std::abs(double(desktop.width()) / desktop.height() - 1024.0 / 768) < 0.03;
    });
    keep(shown, "vnc-split");
    const test::Box desktop = shown.boxOf(card.background);
    EXPECT_GE(desktop.width(), shown.width - 4) << "not scaled to the pane's width";
    EXPECT_NEAR(double(desktop.width()) / desktop.height(), 1024.0 / 768, 0.03);
    const test::Box square = shown.boxOf(card.square);
    EXPECT_NEAR(double(square.width()) / square.height(), 1.0, 0.03);
    test::saveShots(window, "remote-tab-split");
}

// Whatever changes the tab's size (the window made larger or smaller, the sidebar hidden or shown
// again), each frame the window draws after it shows either what it showed before, which WebKit
// keeps until the page has drawn at the new size, or the desktop fitted into the new size and
// centred: the page's first frame at the new size is already the fitted one.
TEST_F(RemoteTabUiTest, VncScreenFitsAtOnceWhenTheTabChangesSize) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show(1200, 800);
    const test::ColourCard card;
    auto session = connectToCard("Xvnc fit", card);
    ASSERT_TRUE(session);
    // Where the desktop lies in a frame, and where it lies fitted into that frame's size.
    auto desktopIn = [&](const test::Picture& p) { return p.boxOf(card.background); };
    auto fitted = [](const test::Picture& p) {
        const double scale = std::min(p.width / 1024.0, p.height / 768.0);
        const int width = static_cast<int>(1024 * scale);
        const int height = static_cast<int>(768 * scale);
        const int left = (p.width - width) / 2;
        const int top = (p.height - height) / 2;
        return test::Box{left, top, left + width - 1, top + height - 1};
    };
    auto near = [](const test::Box& a, const test::Box& b, int tolerance) {
        return std::abs(a.left - b.left) <= tolerance && std::abs(a.right - b.right) <= tolerance &&
               std::abs(a.top - b.top) <= tolerance && std::abs(a.bottom - b.bottom) <= tolerance;
    };
    auto isFitted = [&](const test::Picture& p) { return p.width > 0 && near(desktopIn(p), fitted(p), 2); };
    auto text = [](const test::Box& b) {
        return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ")-(" + std::to_string(b.right) + ", " +
               std::to_string(b.bottom) + ")";
    };
    const test::Picture first = waitForPicture(session, isFitted);
    ASSERT_TRUE(isFitted(first)) << "the desktop lies at " << text(desktopIn(first)) << ", not "
                                 << text(fitted(first)) << ": " << first.describe();

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Change> changes{
        {"larger", [&] { window.set_default_size(1500, 950); }},
        {"smaller", [&] { window.set_default_size(1000, 700); }},
        {"without-sidebar", [&] { window.activate_action("win.show-sidebar"); }},
        {"with-sidebar", [&] { window.activate_action("win.show-sidebar"); }},
    };
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const test::Picture before = test::grabFrame(window, webView(session));
        const test::Box was = desktopIn(before);
        ASSERT_TRUE(isFitted(before));
        // Each frame the window draws, as drawn.
        struct Frames {
            Gtk::Window* window;
            GtkWidget* view;
            std::vector<test::Picture> drawn;
        } frames{&window, webView(session), {}};
        const gulong painted = g_signal_connect_swapped(
            clock, "after-paint", G_CALLBACK(+[](Frames* f) { f->drawn.push_back(test::grabFrame(*f->window, f->view)); }),
            &frames);
        change.make();
        const bool settled = runMainLoopUntil(
            [&] {
                const std::vector<test::Picture>& drawn = frames.drawn;
                return !drawn.empty() && (drawn.back().width != before.width || drawn.back().height != before.height) &&
                       isFitted(drawn.back());
            },
            30s);
        g_signal_handler_disconnect(clock, painted);
        ASSERT_TRUE(settled) << "the tab never showed the desktop fitted into its new size";
        for (std::size_t i = 0; i < frames.drawn.size() && !isFitted(frames.drawn[i]); ++i) {
            const test::Picture& frame = frames.drawn[i];
            const test::Box kept{was.left, was.top, std::min(was.right, frame.width - 1), std::min(was.bottom, frame.height - 1)};
            EXPECT_TRUE(near(desktopIn(frame), kept, 1))
                << "frame " << i + 1 << " of " << frame.width << "x" << frame.height << " shows the desktop at "
                << text(desktopIn(frame)) << ", neither as before at " << text(kept) << " nor fitted at "
                << text(fitted(frame));
        }
        keep(frames.drawn.back(), std::string("vnc-fit-") + change.name);
    }
    test::saveShots(window, "remote-tab-vnc-fitted");
}

// Clicking a toolbar button leaves the keyboard with the remote desktop: what is typed next
// reaches the server, and Return does not press the button again.
TEST_F(RemoteTabUiTest, VncScreenKeepsTheKeyboardAfterAToolbarClick) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    if (const std::string missing = test::xdotoolMissing(); !missing.empty()) GTEST_SKIP() << missing;
    MainWindow& window = show();
    KeyCatcher server_keys(display);
    ASSERT_TRUE(server_keys.ready());
    const Conn conn = save("Xvnc keys", Proto::vnc, *server, "", std::string(std::getenv("TEST_VNC_PASSWORD")));
    auto session = connect(conn);
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(webView(session)); }));

    std::vector<std::string> click{"mousemove"};
    for (const std::string& a : test::xdoPoint(window, test::find(window, "ctrl-alt-del"))) click.push_back(a);
    click.insert(click.end(), {"click", "1"});
    test::xdotool(click);
    ASSERT_TRUE(runMainLoopUntil([&] { return server_keys.count("Delete") == 1; })) << "Ctrl+Alt+Del never arrived";
    test::xdotool({"key", "a", "b", "c", "Return"});
    EXPECT_TRUE(runMainLoopUntil([&] { return server_keys.count("Return") == 1; })) << "the typed keys stayed here";
    EXPECT_EQ(server_keys.count("a"), 1);
    EXPECT_EQ(server_keys.count("c"), 1);
    EXPECT_EQ(server_keys.count("Delete"), 1) << "Return pressed Ctrl+Alt+Del again";
    EXPECT_TRUE(gtk_widget_has_focus(webView(session)));
}

// Characters this computer's keyboard does not have, typed into the tab as an auto-type does,
// reach an application on the server's display each time, repeated ones too.
TEST_F(RemoteTabUiTest, VncScreenTakesCharactersNotOnThisKeyboard) {
    // The server puts each character its keyboard map lacks on a spare key the first time it
    // comes; Xvnc tells its applications of its first such key only after the key itself, whatever
    // the viewer. So they come once before the line that counts.
    const std::string first = "\u00e9\u00e0\u00fc\u00df\u00f1\u00c9.";
    const std::string typed = "\u00e9 \u00e9 n\u00e9 \u00e0\u00e9\u00fc \u00df\u00f1\u00f1 \u00e9\u00e9 \u00c9\u00c9\u00e9.";
    MainWindow& window = show();
    int tried = 0;
    for (const char* prefix : {"TEST_VNC", "TEST_X11VNC"}) {
        SCOPED_TRACE(prefix);
        const auto server = test::remoteServer(prefix);
        const char* display = std::getenv((std::string(prefix) + "_DISPLAY").c_str());
        if (!server || !display) continue;
        ++tried;
        KeyCatcher serverKeys(display);
        ASSERT_TRUE(serverKeys.ready());
        const Conn conn = save(std::string(prefix) + " keys", Proto::vnc, *server, "",
                               std::string(std::getenv((std::string(prefix) + "_PASSWORD").c_str())));
        auto session = connect(conn);
        ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
        ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(webView(session)); }));
        test::RemappingTypist typist(window);
        ASSERT_TRUE(typist.ready());
        // The full stop at the end is on every keyboard: once it is there, all before it came.
        std::size_t before = 0;
        auto line = [&] {
            const std::string& text = serverKeys.text();
            return text.size() > before && text.back() == '.' ? text.substr(before) : std::string();
        };
        ASSERT_TRUE(typist.type(first)) << "the window missed a key";
        ASSERT_TRUE(runMainLoopUntil([&] { return !line().empty(); })) << "arrived: \"" << serverKeys.text() << "\"";
        before = serverKeys.text().size();
        ASSERT_TRUE(typist.type(typed)) << "the window missed a key";
        EXPECT_TRUE(runMainLoopUntil([&] { return !line().empty(); })) << "arrived: \"" << serverKeys.text().substr(before) << "\"";
        EXPECT_EQ(line(), typed);
        closeActiveTab();
    }
    if (tried == 0) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
}

// freerdp-shadow keeps its display's size, whatever the tab asked for: the tab shows it with its
// own proportions, letterboxed and centred.
TEST_F(RemoteTabUiTest, RdpScreenKeepsTheServersProportions) {
    const auto server = test::remoteServer("TEST_RDP_NLA");
    const char* display = std::getenv("TEST_RDP_NLA_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_RDP_NLA");
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";  // the model reads its environment through the fixture
    // A tab far wider than 4:3, so that a stretched desktop shows.
    show(1400, 640);
    const test::ColourCard card;
    ASSERT_TRUE(card.paint(display, 1024, 768));
    const Conn conn = save("Shadow card", Proto::rdp, *server, std::getenv("TEST_RDP_NLA_USER"),
                           std::string(std::getenv("TEST_RDP_NLA_PASSWORD")));
    auto session = connect(conn);
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    const test::Picture shown = waitForPicture(session, [&](const test::Picture& p) {
        const test::Box square = p.boxOf(card.square);
        return square.count > 1000 && std::abs(double(square.width()) / square.height() - 1.0) < 0.03;
    });
    keep(shown, "rdp-proportions");
    const test::Box desktop = shown.boxOf(card.background);
    const test::Box square = shown.boxOf(card.square);
    EXPECT_NEAR(double(square.width()) / square.height(), 1.0, 0.03) << "the desktop is stretched";
    EXPECT_NEAR(double(desktop.width()) / desktop.height(), 1024.0 / 768, 0.03);
    EXPECT_TRUE(desktop.width() >= shown.width - 4 || desktop.height() >= shown.height - 4) << "not fitted to the tab";
    EXPECT_NEAR((desktop.left + desktop.right) / 2.0, (shown.width - 1) / 2.0, 3);
    EXPECT_NEAR((desktop.top + desktop.bottom) / 2.0, (shown.height - 1) / 2.0, 3);
}

// freerdp-shadow opens no clipboard channel: "Send Clipboard" is off and says why, and sending
// anyway leaves the session running.
TEST_F(RemoteTabUiTest, RdpScreenWithoutAClipboardChannelKeepsItsSession) {
    const auto server = test::remoteServer("TEST_RDP_NLA");
    const char* display = std::getenv("TEST_RDP_NLA_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_RDP_NLA");
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";
    MainWindow& window = show();
    const Conn conn = save("Shadow clipboard", Proto::rdp, *server, std::getenv("TEST_RDP_NLA_USER"),
                           std::string(std::getenv("TEST_RDP_NLA_PASSWORD")));
    auto session = connect(conn);
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    GtkWidget* send = test::find(window, "send-clipboard");
    EXPECT_TRUE(test::usable(test::find(window, "ctrl-alt-del")));
    EXPECT_FALSE(test::usable(send));
    EXPECT_EQ(gtk_widget_get_tooltip_text(send),
              std::string("The server opened no clipboard channel for this session, so the clipboard can't be sent"));
    test::saveShots(window, "remote-tab-no-clipboard");

    gdk_clipboard_set_text(gtk_widget_get_clipboard(send), "to the server");
    test::press(send);
    session->sendClipboard();
    // Still drawing: a new colour on the server reaches the tab.
    ASSERT_EQ(test::runCommand(std::string("DISPLAY=") + display + " xsetroot -solid '#8B4513'"), 0);
    EXPECT_TRUE(runMainLoopUntil([&] { return sameColour(pixel(window, webView(session), 0.5, 0.5), "#8B4513"); }, 30s))
        << session->status().message;
    EXPECT_EQ(session->status().state, State::connected) << session->status().message;
}

TEST_F(RemoteTabUiTest, VncAsksAndCancelShowsTheClosedPanel) {
    const auto server = test::remoteServer("TEST_VNC");
    if (!server) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show();
    const Conn conn = save("Xvnc cancel", Proto::vnc, *server, "", std::nullopt);
    auto session = connect(conn);
    const auto question = waitForQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message, "VNC password");
    answer(std::nullopt);
    ASSERT_TRUE(waitFor(session, State::closed));
    EXPECT_EQ(session->status().message, "Cancelled.");
    ASSERT_TRUE(runMainLoopUntil([&] { return test::onScreen(closedPanel()); }));
    EXPECT_TRUE(test::usable(test::find(window, "reconnect")));
    EXPECT_TRUE(test::usable(test::find(window, "close-tab")));
    EXPECT_EQ(model_->connected.count(conn.id), 0u);
    test::saveShots(window, "remote-tab-cancelled");

    // The page ran and stored something; the web engine kept nothing of it on disk.
    session->page()->evaluate("localStorage.setItem('probe', 'kept?')");
    closeActiveTab();
    // WebKit's own folders are named after the program, or "webkitgtk" without a name.
    const std::string program = g_get_prgname() ? g_get_prgname() : "brivane_remote_ui_tests";
    for (const char* base : {g_get_user_cache_dir(), g_get_user_data_dir()}) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(base, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::string path = it->path().string();
            std::string lower = path;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            EXPECT_TRUE(lower.find("webkit") == std::string::npos && path.find(program) == std::string::npos &&
                        lower.find("localstorage") == std::string::npos)
                << path << " holds web data";
        }
    }
}

// What the tab says when the server is gone, silent or not what it should be.
class RemoteEndsUiTest : public RemoteTabUiTest {
protected:
    void SetUp() override {
        answerTimeout_ = 2s;
        RemoteTabUiTest::SetUp();
    }
    // A throw-away Xvnc without a password, for a test that ends it; its X display goes to
    // `display` when asked for.
    std::unique_ptr<ProcessRunner> ownXvnc(int port, std::string* display = nullptr) {
        const std::filesystem::path named = home_.path() / ("xvnc-" + std::to_string(port) + ".display");
        ProcessRunner::Command command{
            "/bin/sh", {"-c", "exec Xvnc -displayfd 3 -rfbport " + std::to_string(port) +
                                  " -localhost -interface 127.0.0.1 -SecurityTypes None -geometry 640x480 -nolisten tcp "
                                  "3>'" + named.string() + "' >/dev/null 2>&1"}};
        auto runner = std::make_unique<ProcessRunner>(std::move(command));
        runner->start();
        EXPECT_TRUE(runMainLoopUntil([&] { return acceptsConnections(port); }, 30s)) << "Xvnc did not start";
        if (display) *display = displayNamedIn(named);
        return runner;
    }
    // The printed lines that say the session began an attempt.
    long attempts(const std::string& name) const {
        return std::count(printed_.begin(), printed_.end(), "TEST " + name + ": connecting");
    }
    std::string endsWith(const Conn& conn) {
        auto session = connect(conn);
        if (!waitFor(session, State::closed)) return "still " + std::to_string(int(session->status().state));
        return session->status().message;
    }
};

TEST_F(RemoteEndsUiTest, ASilentServerIsGivenUpWithASentenceThatSaysSo) {
    show();
    SilentListener silent;
    EXPECT_EQ(endsWith(save("Silent VNC", Proto::vnc, {"127.0.0.1", silent.port()}, "", std::string("pw"))),
              "The server didn't answer within 2 seconds.");
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";
    EXPECT_EQ(endsWith(save("Silent RDP", Proto::rdp, {"127.0.0.1", silent.port()}, "u", std::string("pw"))),
              "The server didn't answer within 2 seconds.");
}

TEST_F(RemoteEndsUiTest, EachEndSaysWhatHappened) {
    show();
    // VNC where nothing listens: the system's reason.
    const int closedPort = test::freeLoopbackPort();
    EXPECT_EQ(endsWith(save("Nobody", Proto::vnc, {"127.0.0.1", closedPort}, "", std::string("pw"))),
              "Couldn't reach the server: Connection refused.");

    // A VNC server that goes away mid-session.
    {
        const int port = test::freeLoopbackPort();
        auto xvnc = ownXvnc(port);
        auto session = connect(save("Xvnc killed", Proto::vnc, {"127.0.0.1", port}, "", std::nullopt));
        ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
        // Ended as a server is shut down: killed outright it would leave its display's lock and
        // socket for the next X server to race another over.
        xvnc->terminate();
        xvnc->wait();
        xvnc.reset();
        ASSERT_TRUE(waitFor(session, State::closed));
        EXPECT_EQ(session->status().message, "The connection to the server was lost.");
    }

    // RDP: the port answers, but not as an RDP server (Xvnc greets in its own protocol).
    if (const auto vnc = test::remoteServer("TEST_VNC")) {
        EXPECT_EQ(endsWith(save("Not RDP", Proto::rdp, *vnc, "u", std::string("pw"))),
                  "The server didn't answer as an RDP server.");
    }

    if (!std::getenv("TEST_RDP_NLA_DISPLAY")) GTEST_SKIP() << test::noRemoteServerReason("TEST_RDP_NLA");
    const std::string user = "tester";
    const std::string password = "Pw-" + newRecordId().substr(0, 8);
    auto shadow = std::make_unique<ShadowServer>(home_.path() / "shadow-ends", 0, user, password);
    const int port = shadow->port();
    // Cancel on the certificate question.
    auto session = connect(save("Shadow refused", Proto::rdp, {"127.0.0.1", port}, user, password));
    const auto question = waitForQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->kind, AskpassRequest::Kind::hostKey);
    answer(std::nullopt);
    ASSERT_TRUE(waitFor(session, State::closed));
    EXPECT_EQ(session->status().message, "Cancelled.");

    // An RDP server that goes away mid-session.
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";
    session = connect(save("Shadow killed", Proto::rdp, {"127.0.0.1", port}, user, password));
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    shadow.reset();
    ASSERT_TRUE(waitFor(session, State::closed));
    EXPECT_EQ(session->status().message, "The connection to the server was lost.");
}

// Keys typed into a desktop that has just gone away never press the closed panel's buttons: they
// act on a click, or once Tab has moved the focus to them.
TEST_F(RemoteEndsUiTest, KeysTypedAfterTheEndNeverPressTheClosedPanelsButtons) {
    if (const std::string missing = test::xdotoolMissing(); !missing.empty()) GTEST_SKIP() << missing;
    MainWindow& window = show();
    const int port = test::freeLoopbackPort();
    std::string display;
    auto xvnc = ownXvnc(port, &display);
    auto session = connect(save("Xvnc typing", Proto::vnc, {"127.0.0.1", port}, "", std::nullopt));
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(webView(session)); }));
    {
        // Gone before its server: Xlib ends the process when a display it holds goes away.
        KeyCatcher serverKeys(display);
        ASSERT_TRUE(serverKeys.ready()) << display;
        ASSERT_TRUE(test::typeKeys(window, webView(session), {"a", "b"}));
        ASSERT_TRUE(runMainLoopUntil([&] { return serverKeys.count("b") == 1; })) << "typing never reached the desktop";
    }

    xvnc->terminate();
    xvnc->wait();
    xvnc.reset();
    ASSERT_TRUE(waitFor(session, State::closed));
    const std::string ended = session->status().message;
    GtkWidget* reconnect = test::find(window, "reconnect");
    // The tab has settled where its keys go once the panel is up.
    ASSERT_TRUE(runMainLoopUntil([&] { return test::onScreen(closedPanel()) && !gtk_widget_has_focus(webView(session)); }));
    const long before = attempts("Xvnc typing");

    // Still typing: a word, Space, another, Return.
    ASSERT_TRUE(test::typeKeys(window, webView(session), {"c", "space", "d", "Return", "space", "KP_Enter"}));
    EXPECT_EQ(attempts("Xvnc typing"), before) << "a typed key pressed Reconnect";
    EXPECT_EQ(session->status().state, State::closed);
    EXPECT_EQ(session->status().message, ended);
    EXPECT_FALSE(gtk_widget_has_focus(reconnect));

    // Tab moves the focus to the panel's first button; now Space presses it.
    test::saveShots(window, "remote-tab-closed-typed-into");
    ASSERT_TRUE(test::typeKeys(window, webView(session), {"Tab"}));
    EXPECT_TRUE(gtk_widget_has_focus(reconnect));
    test::saveShots(window, "remote-tab-closed-tabbed");
    EXPECT_EQ(attempts("Xvnc typing"), before);
    ASSERT_TRUE(test::typeKeys(window, webView(session), {"space"}));
    EXPECT_TRUE(runMainLoopUntil([&] { return attempts("Xvnc typing") == before + 1; })) << "Reconnect did nothing";
}

// The panel over an ended session hides the desktop left frozen behind it: along its margin it
// has one colour over a desktop of stripes, in light and in dark.
TEST_F(RemoteEndsUiTest, TheClosedPanelHidesTheDesktopBehindIt) {
    if (test::runCommand("command -v freerdp-shadow-cli winpr-hash Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "needs freerdp-shadow-cli, winpr-hash and Xvfb";
    MainWindow& window = show();
    const OwnDisplay display(home_.path() / "stripes.display");
    const std::string user = "tester";
    const std::string password = "Pw-" + newRecordId().substr(0, 8);
    auto shadow = std::make_unique<ShadowServer>(home_.path() / "shadow-stripes", 0, user, password, display.name());
    const int port = shadow->port();
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";
    auto session = connect(save("Shadow stripes", Proto::rdp, {"127.0.0.1", port}, user, password));
    ASSERT_TRUE(waitFor(session, State::connected)) << session->status().message;
    // Painted once the session runs: the shadow server sends what changes.
    ASSERT_EQ(test::runCommand("DISPLAY=" + display.name() + " xsetroot -mod 6 6 -fg '#FF0000' -bg '#0000FF'"), 0);
    const test::Rgb red = test::Rgb::parse("#FF0000");
    const test::Rgb blue = test::Rgb::parse("#0000FF");
    const test::Picture desktop = waitForPicture(session, [&](const test::Picture& p) {
        return p.boxOf(red, 40).count > p.width * p.height / 20 && p.boxOf(blue, 40).count > p.width * p.height / 4;
    });
    ASSERT_GT(desktop.boxOf(red, 40).count, desktop.width * desktop.height / 20) << desktop.describe();

    shadow.reset();
    ASSERT_TRUE(waitFor(session, State::closed));
    ASSERT_TRUE(runMainLoopUntil([&] { return test::onScreen(closedPanel()); }));
    for (AdwColorScheme scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
        const bool dark = scheme == ADW_COLOR_SCHEME_FORCE_DARK;
        SCOPED_TRACE(dark ? "dark" : "light");
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
        ASSERT_TRUE(test::nextFrames(window));
        // Inside the rounded corners, in the panel's padding, nothing of its own is drawn.
        const test::Picture panel = test::grab(window, closedPanel());
        keep(panel, std::string("closed-panel-") + (dark ? "dark" : "light"));
        ASSERT_GT(panel.height, 40);
        const test::Rgb margin = panel.at(8, 12);
        for (int y = 12; y < panel.height - 12; ++y) {
            SCOPED_TRACE(y);
            ASSERT_TRUE(panel.at(8, y).near(margin, 2)) << "the desktop shows through the panel";
        }
    }
    test::saveShots(window, "remote-tab-closed-lost");

    // The client library's own words, when a page passes them on, go under the sentence.
    session->received({{"type", "status"},
                       {"status", "closed"},
                       {"message", "The connection failed: cliprdr initiate paste: [initiate_paste] other (clipboard "
                                   "channel is not in Ready state)"}});
    ASSERT_TRUE(runMainLoopUntil([&] { return test::onScreen(test::find(window, "remote-detail")); }));
    EXPECT_EQ(test::labelText(test::find(window, "remote-message")),
              "A clipboard error ended the session.");
    EXPECT_EQ(test::labelText(test::find(window, "remote-detail")),
              "cliprdr initiate paste: [initiate_paste] other (clipboard channel is not in Ready state)");
    test::saveShots(window, "remote-tab-closed-detail");
}

// The WebKit web content processes below this one that still run: one that has ended and waits
// to be reaped does not count.
std::set<pid_t> webProcessIds() {
    std::set<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = test::readProcessFile(entry.path() / "stat");
        if (stat.find("(WebKitWebProces)") == std::string::npos) continue;  // the kernel keeps 15 characters
        if (stat.compare(stat.rfind(')') + 1, 2, " Z") == 0) continue;
        // Up the parents to this process, or to none.
        for (pid_t up = std::atoi(name.c_str()); up > 1;) {
            const std::string s = test::readProcessFile("/proc/" + std::to_string(up) + "/stat");
            const auto close = s.rfind(')');
            if (close == std::string::npos) break;
            up = static_cast<pid_t>(std::atol(s.c_str() + close + 4));
            if (up == ::getpid()) {
                found.insert(std::atoi(name.c_str()));
                break;
            }
        }
    }
    return found;
}

int webProcesses() { return static_cast<int>(webProcessIds().size()); }

// The web process tests: the noVNC module installed, no web process yet, and pages kept ready for
// the next remote tab while the workspace holds a remote desktop, as the application does once
// its window stands.
class WebProcessUiTest : public RemoteTabUiTest {
protected:
    void SetUp() override {
        RemoteTabUiTest::SetUp();
        if (IsSkipped()) return;
        std::optional<std::optional<std::string>> installed;
        ModuleStore::shared().ensure(Module::noVNC, [&](const std::optional<std::string>& error) { installed = error; });
        ASSERT_TRUE(runMainLoopUntil([&] { return installed.has_value(); }, kConnectLimit));
        ASSERT_FALSE(*installed) << **installed;
        // An earlier test's ends with its pages.
        ASSERT_TRUE(runMainLoopUntil([] { return webProcesses() == 0; }, kConnectLimit)) << "a web process from before";
        keeping_ = RemoteParts::keepPagesReady(*model_);
    }
    void TearDown() override {
        keeping_.disconnect();
        WebEngine::keepReady(std::nullopt);
        RemoteTabUiTest::TearDown();
    }

    // Waits for a page readied after `taken`; null when none comes.
    static std::shared_ptr<const WebPage> nextReadied(const std::shared_ptr<const WebPage>& taken) {
        runMainLoopUntil([&] { return WebEngine::readied() && WebEngine::readied() != taken; }, kConnectLimit);
        return WebEngine::readied() != taken ? WebEngine::readied() : nullptr;
    }
    static const WebPage* pageOf(const std::shared_ptr<RemoteSession>& session) {
        return dynamic_cast<const WebPage*>(session->page().get());
    }
    void closeAllTabs() {
        while (!model_->tabs.empty()) model_->close(model_->tabs.back());
    }
    // The workspace holds no remote desktop any more.
    void deleteConnections() {
        for (const Conn& c : std::vector<Conn>(model_->connections)) model_->store.deleteConnection(c.id);
        model_->refresh();
    }

    ScopedConnection keeping_;
};

// A page readied ahead of need starts the one web process every remote tab then shares, and the
// first tab takes that page as it stands: it connects and shows the remote screen.
TEST_F(WebProcessUiTest, RemoteTabsShareOneWebProcessStartedAheadOfNeed) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show();
    const std::string password = std::getenv("TEST_VNC_PASSWORD");
    const std::vector<Conn> conns{save("Xvnc one", Proto::vnc, *server, "", password),
                                  save("Xvnc two", Proto::vnc, *server, "", password),
                                  save("Xvnc three", Proto::vnc, *server, "", password)};
    ASSERT_TRUE(runMainLoopUntil([] { return webProcesses() == 1; }, kConnectLimit)) << "no web process was readied";

    std::vector<std::shared_ptr<RemoteSession>> sessions;
    for (const Conn& conn : conns) {
        sessions.push_back(connect(conn));
        ASSERT_TRUE(waitFor(sessions.back(), State::connected)) << conn.name << ": " << sessions.back()->status().message;
    }
    EXPECT_EQ(webProcesses(), 1) << "each tab started a web process of its own";
    ASSERT_EQ(test::runCommand(std::string("DISPLAY=") + display + " xsetroot -solid '#8B4513'"), 0);
    EXPECT_TRUE(runMainLoopUntil([&] { return sameColour(pixel(window, webView(sessions.back()), 0.5, 0.5), "#8B4513"); }, 30s));
}

// Every remote tab takes a readied page, a later one beside an open tab and one after all were
// closed as much as the first: the page readied for the next tab keeps the web process running,
// so no tab waits for a new one to start. Once the workspace holds no remote desktop the page
// goes, and the web process with the last tab.
TEST_F(WebProcessUiTest, EveryTabTakesAPageReadiedInTheOneWebProcess) {
    const auto server = test::remoteServer("TEST_VNC");
    const char* display = std::getenv("TEST_VNC_DISPLAY");
    if (!server || !display) GTEST_SKIP() << test::noRemoteServerReason("TEST_VNC");
    MainWindow& window = show();
    const Conn conn = save("Xvnc", Proto::vnc, *server, "", std::string(std::getenv("TEST_VNC_PASSWORD")));
    auto readied = nextReadied(nullptr);
    ASSERT_TRUE(readied) << "no page was readied";
    ASSERT_TRUE(runMainLoopUntil([] { return webProcesses() == 1; }, kConnectLimit));
    const std::set<pid_t> process = webProcessIds();

    std::shared_ptr<RemoteSession> session;
    for (const auto& [tab, closeAllFirst] : {std::pair{"the first tab", false}, std::pair{"a tab beside an open one", false},
                                             std::pair{"a tab after all were closed", true}}) {
        if (closeAllFirst) {
            session.reset();
            closeAllTabs();
            EXPECT_EQ(webProcessIds(), process) << "the web process ended with the last tab";
        }
        session = connect(conn);
        EXPECT_EQ(pageOf(session), readied.get()) << tab << " did not take the readied page";
        ASSERT_TRUE(waitFor(session, State::connected)) << tab << ": " << session->status().message;
        readied = nextReadied(readied);
        ASSERT_TRUE(readied) << "no page was readied after " << tab;
        EXPECT_EQ(webProcessIds(), process) << tab << " started a web process";
    }
    ASSERT_EQ(test::runCommand(std::string("DISPLAY=") + display + " xsetroot -solid '#6A5ACD'"), 0);
    EXPECT_TRUE(runMainLoopUntil([&] { return sameColour(pixel(window, webView(session), 0.5, 0.5), "#6A5ACD"); }, 30s))
        << "the tab shows " << pixel(window, webView(session), 0.5, 0.5);

    readied.reset();
    deleteConnections();
    EXPECT_FALSE(WebEngine::readied()) << "a page is kept ready for no remote desktop";
    EXPECT_EQ(webProcessIds(), process) << "the open tabs lost their web process";
    session.reset();
    closeAllTabs();
    EXPECT_TRUE(runMainLoopUntil([] { return webProcesses() == 0; }, 30s)) << "the web process outlived every page";
}

// Remote tabs opened, split, moved and closed in a random order (RDP among VNC, some while their
// page still loads, now and then all of them) never run a web process beside the one the readied
// page started; none is left once the workspace holds no remote desktop and the last tab closed.
TEST_F(WebProcessUiTest, SplitMovedAndClosedTabsKeepOneWebProcess) {
    const auto vnc = test::remoteServer("TEST_VNC");
    const auto rdp = test::remoteServer("TEST_RDP_TLS");
    if (!vnc || !rdp) GTEST_SKIP() << test::noRemoteServerReason(vnc ? "TEST_RDP_TLS" : "TEST_VNC");
    env_["BRIVANE_TEST_AUTOTRUST"] = "1";  // the model reads its environment through the fixture
    show();
    const std::string password = std::getenv("TEST_VNC_PASSWORD");
    const std::vector<Conn> conns{save("Xvnc a", Proto::vnc, *vnc, "", password),
                                  save("xrdp b", Proto::rdp, *rdp, "nobody", std::string("nothing")),
                                  save("Xvnc c", Proto::vnc, *vnc, "", password)};
    ASSERT_TRUE(nextReadied(nullptr)) << "no page was readied";
    ASSERT_TRUE(runMainLoopUntil([] { return webProcesses() == 1; }, kConnectLimit));
    const std::set<pid_t> process = webProcessIds();

    std::mt19937 random(42);
    auto any = [&](std::size_t size) { return static_cast<std::size_t>(random() % size); };
    for (int step = 0; step < 40; ++step) {
        std::string done;
        const auto choice = random() % 8;
        if (choice < 3 || model_->tabs.size() < 2) {
            const Conn& conn = conns[any(conns.size())];
            auto session = connect(conn);
            if (random() % 2) {
                EXPECT_TRUE(waitFor(session, State::connected)) << conn.name << ": " << session->status().message;
            }
            done = "opening " + conn.name;
        } else if (choice == 3) {
            model_->splitRight(model_->tabs[any(model_->tabs.size())].id);
            done = "splitting";
        } else if (choice == 4) {
            model_->moveTab(model_->tabs[any(model_->tabs.size())].id, model_->tabs.front().id, false);
            done = "moving a tab";
        } else if (choice == 5) {
            closeAllTabs();
            done = "closing every tab";
        } else {
            model_->close(model_->tabs[any(model_->tabs.size())]);
            done = "closing a tab";
        }
        // What the step left for the main loop: its views built and dropped.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(webProcessIds(), process) << "at step " << step << ", " << done;
    }
    closeAllTabs();
    ASSERT_TRUE(nextReadied(nullptr)) << "no page was readied once every tab had closed";
    EXPECT_EQ(webProcessIds(), process);

    deleteConnections();
    EXPECT_TRUE(runMainLoopUntil([] { return webProcesses() == 0; }, 30s))
        << webProcesses() << " web processes after the last tab, with no remote desktop in the workspace";
}

// The logged-in desktop session behind scripts/test-remote-servers.sh's xrdp, and the tab that
// logs in to it with the saved user name and password.
class XrdpDesktopUiTest : public RemoteTabUiTest {
protected:
    void SetUp() override {
        RemoteTabUiTest::SetUp();
        if (IsSkipped()) return;
        server_ = test::remoteServer("TEST_XRDP");
        if (const char* display = std::getenv("TEST_XRDP_DISPLAY")) display_ = display;
        if (!server_ || display_.empty()) GTEST_SKIP() << test::noRemoteServerReason("TEST_XRDP");
        env_["BRIVANE_TEST_AUTOTRUST"] = "1";  // the model reads its environment through the fixture
    }
    std::shared_ptr<RemoteSession> connectToDesktop(const std::string& name) {
        const Conn conn = save(name, Proto::rdp, *server_, std::getenv("TEST_XRDP_USER"),
                               std::string(std::getenv("TEST_XRDP_PASSWORD")));
        auto session = connect(conn);
        EXPECT_TRUE(waitFor(session, State::connected)) << session->status().message;
        return session;
    }
    void runOnDesktop(const std::string& command) {
        ASSERT_EQ(test::runCommand("DISPLAY=" + display_ + " " + command), 0) << command;
    }

    std::optional<test::RemoteServer> server_;
    std::string display_;
};

// A saved user name and password log straight in, without xrdp's own login window asking again.
TEST_F(XrdpDesktopUiTest, TakesTheSavedPasswordOnce) {
    show();
    runOnDesktop("xsetroot -solid '#6B8E23'");
    auto session = connectToDesktop("xrdp desktop");
    const test::Rgb desktop = test::Rgb::parse("#6B8E23");
    const test::Picture shown = waitForPicture(session, [&](const test::Picture& p) {
        return p.boxOf(desktop, 8).count > p.width * p.height / 2;
    });
    keep(shown, "xrdp-desktop");
    EXPECT_GT(shown.boxOf(desktop, 8).count, shown.width * shown.height / 2)
        << "the tab shows " << shown.describe() << ", not the desktop";
}

// Copying text inside the xrdp desktop brings it to this computer's clipboard, "Send Clipboard"
// brings this computer's text to the desktop's, and neither ends the session.
TEST_F(XrdpDesktopUiTest, CopiesTextBothWaysAndStaysConnected) {
    if (const std::string missing = test::xdotoolMissing() + test::xclipMissing(); !missing.empty()) GTEST_SKIP() << missing;
    MainWindow& window = show();
    const std::string here = gdk_display_get_name(gdk_display_get_default());
    const std::string display = display_;
    auto session = connectToDesktop("xrdp clipboard");
    ASSERT_EQ(session->status().state, State::connected);
    // Until `display`'s clipboard holds `text`, or the session has ended.
    auto waitForPasted = [&](const std::string& on, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline && session->status().state == State::connected) {
            if (test::pastedText(on) == text) return true;
            test::runMainLoopFor(200ms);
        }
        return false;
    };

    auto copied = std::make_unique<test::CopiedText>(display, "copied in the desktop", home_.path());
    EXPECT_TRUE(waitForPasted(here, "copied in the desktop")) << "the copy did not arrive here";
    ASSERT_EQ(session->status().state, State::connected) << session->status().message;

    // Copied here, sent with the toolbar's button.
    test::CopiedText local(here, "copied on this computer", home_.path());
    GtkWidget* send = test::find(window, "send-clipboard");
    ASSERT_TRUE(runMainLoopUntil([&] { return test::usable(send); })) << gtk_widget_get_tooltip_text(send);
    std::vector<std::string> click{"mousemove"};
    for (const std::string& a : test::xdoPoint(window, send)) click.push_back(a);
    click.insert(click.end(), {"click", "1"});
    test::xdotool(click);
    EXPECT_TRUE(waitForPasted(display, "copied on this computer")) << "Send Clipboard did not reach the desktop";

    // A later copy in the desktop comes here too, and the session still draws.
    copied = std::make_unique<test::CopiedText>(display, "copied in the desktop again", home_.path());
    EXPECT_TRUE(waitForPasted(here, "copied in the desktop again"));
    runOnDesktop("xsetroot -solid '#8B4513'");
    EXPECT_TRUE(runMainLoopUntil([&] { return sameColour(pixel(window, webView(session), 0.5, 0.5), "#8B4513"); }, 30s))
        << session->status().message;
    EXPECT_EQ(session->status().state, State::connected) << session->status().message;
}

// Narrow windows on the xrdp desktop, of widths the server pads to a multiple of 4 pixels: the tab
// shows them as the server's own screenshot does, pixel for pixel, edges and all.
TEST_F(XrdpDesktopUiTest, DrawsNarrowUpdatesAsTheServerHasThem) {
    MainWindow& window = show(1200, 800);
    const std::string display = display_;
    // The server takes the tab's size, made even: a tab of an even size shows its desktop unscaled.
    auto session = connectToDesktop("xrdp narrow");
    const int width = gtk_widget_get_width(webView(session));
    const int height = gtk_widget_get_height(webView(session));
    if (width % 2 || height % 2) {
        closeActiveTab();
        window.set_default_size(window.get_width() + width % 2, window.get_height() + height % 2);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.get_width() % 2 != width % 2 || width % 2 == 0; }));
        session = connectToDesktop("xrdp narrow");
    }
    ASSERT_EQ(gtk_widget_get_width(webView(session)) % 2, 0);
    ASSERT_EQ(gtk_widget_get_height(webView(session)) % 2, 0);
    runOnDesktop("xsetroot -solid '#9F9F8C'");
    const test::Rgb background = test::Rgb::parse("#9F9F8C");
    waitForPicture(session, [&](const test::Picture& p) { return p.boxOf(background, 4).count > p.width * p.height * 9 / 10; });

    // Widths of each remainder by 4, side by side with gaps, and stacked tight in a column.
    std::vector<test::Box> boxes;
    int x = 40;
    for (int w : {37, 38, 39, 41, 42, 43, 45, 46, 47}) {
        boxes.push_back({x, 60, x + w - 1, 60 + 52});
        x += w + 7;
    }
    for (int i = 0; i < 5; ++i) boxes.push_back({40 + i * 21, 160 + i * 13, 40 + i * 21 + 20 + i, 160 + i * 13 + 12});
    BorderedWindows windows(display, boxes);
    ASSERT_TRUE(windows.shown());
    test::Picture own;
    const test::Picture shown = waitForPicture(session, [&](const test::Picture& p) {
        own = test::screenshot(display);
        return test::differences(p, own, 12).count == 0;
    });
    keep(shown, "xrdp-narrow");
    keep(own, "xrdp-narrow-server");
    const test::Box wrong = test::differences(shown, own, 12);
    EXPECT_EQ(wrong.count, 0) << shown.width << "x" << shown.height << " shown, " << own.width << "x" << own.height
                              << " on the server; they differ in " << wrong.count << " pixels between (" << wrong.left
                              << ", " << wrong.top << ") and (" << wrong.right << ", " << wrong.bottom << ")";
}

// The bell rung in the xrdp desktop (a terminal's ^G) comes to the tab as a sound to play: the
// session goes on.
TEST_F(XrdpDesktopUiTest, KeepsItsSessionWhenTheBellRings) {
    MainWindow& window = show();
    auto session = connectToDesktop("xrdp bell");
    Display* remote = XOpenDisplay(display_.c_str());
    ASSERT_TRUE(remote);
    // Each bell, then a new colour: once the tab shows it, the bell has come before it.
    for (const char* colour : {"#556B2F", "#8B4513", "#2F4F4F"}) {
        XBell(remote, 0);
        XSync(remote, False);
        runOnDesktop(std::string("xsetroot -solid '") + colour + "'");
        EXPECT_TRUE(runMainLoopUntil([&] { return sameColour(pixel(window, webView(session), 0.5, 0.5), colour); }, 30s))
            << session->status().message;
    }
    XCloseDisplay(remote);
    EXPECT_EQ(session->status().state, State::connected) << session->status().message;
}

}  // namespace
}  // namespace brivane
