// SPDX-License-Identifier: GPL-3.0-or-later
// Time from a remote tab's creation to its first painted remote frame in the main window: VNC
// against Xvnc and RDP against freerdp-shadow, median of 5 (after one run that installs the
// module), and the web process's PSS with one live desktop. The remote screen is painted a known
// colour first; the frame counts once the page's canvas shows it, at the next animation frame.
// Goals: VNC < 400 ms, RDP < 700 ms, PSS <= 150 MB. Needs a display and the test servers:
//   bash scripts/test-remote-servers.sh dbus-run-session -- xvfb-run -a build/bench/remote_first_frame
#include <adwaita.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/AppStyle.h"
#include "app/MainWindow.h"
#include "app/sessions/AppSessionFactory.h"
#include "app/sessions/remote/RemoteParts.h"
#include "app/sessions/remote/WebPage.h"
#include "app/views/WindowViews.h"
#include "core/model/AppModel.h"
#include "core/model/MenuCommands.h"
#include "core/secrets/AppLock.h"
#include "core/secrets/MemoryKeyring.h"
#include "core/secrets/Vault.h"
#include "core/settings/Settings.h"

namespace fs = std::filesystem;
using namespace brivane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;

bool iterateUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, FALSE) || (g_usleep(1000), true);
    return done();
}

// Resolves at the animation frame after the one whose canvas first shows the colour.
constexpr const char* kFirstFrame = R"(
return await new Promise((resolve) => {
    const probe = document.createElement('canvas');
    probe.width = 1;
    probe.height = 1;
    const context = probe.getContext('2d', {willReadFrequently: true});
    const check = () => {
        const canvas = document.querySelector('canvas');
        if (canvas && canvas.width > 0) {
            context.clearRect(0, 0, 1, 1);
            context.drawImage(canvas, canvas.width / 2, canvas.height / 2, 1, 1, 0, 0, 1, 1);
            const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data;
            if (a > 0 && Math.abs(r - red) <= 8 && Math.abs(g - green) <= 8 && Math.abs(b - blue) <= 8) {
                requestAnimationFrame(() => resolve(true));
                return;
            }
        }
        requestAnimationFrame(check);
    };
    check();
});
)";

struct Target {
    const char* label;
    Proto proto;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string display;  // the remote screen's X display, painted before the runs
};

std::optional<Target> target(const char* label, Proto proto, const std::string& prefix, const char* userVariable,
                             const char* passwordVariable, const char* displayVariable) {
    const char* host = std::getenv((prefix + "_HOST").c_str());
    const char* port = std::getenv((prefix + "_PORT").c_str());
    const char* password = std::getenv(passwordVariable);
    const char* display = std::getenv(displayVariable);
    if (!host || !port || !password || !display) return std::nullopt;
    const char* user = userVariable ? std::getenv(userVariable) : nullptr;
    return Target{label, proto, host, std::atoi(port), user ? user : "", password, display};
}

// Proportional set size of the web content processes below this one, in bytes.
std::pair<long long, int> webProcessPss() {
    std::map<int, int> parent;
    std::map<int, std::string> name;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        parent[std::stoi(pid)] = ppid;
        name[std::stoi(pid)] = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    }
    long long total = 0;
    int count = 0;
    for (const auto& [pid, comm] : name) {
        if (comm != "WebKitWebProces") continue;  // the kernel keeps 15 characters
        int up = parent[pid];
        while (up > 1 && up != ::getpid()) up = parent[up];
        if (up != ::getpid()) continue;
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        long long kb = 0;
        while (rollup >> key) {
            if (key == "Pss:") {
                rollup >> kb;
                break;
            }
        }
        total += kb * 1024;
        ++count;
    }
    return {total, count};
}

// Remote tabs ask nothing through ssh's askpass.
class NoAskpass : public AskpassPort {
public:
    void setHandler(Handler) override {}
    void start() override {}
};

// The anchor: a bare web view in a window of its own, from its creation to an empty page loaded
// (its web process started), in milliseconds.
double bareWebViewLoad() {
    Gtk::Window window;
    window.set_default_size(400, 300);
    const auto start = Clock::now();
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(window.gobj(), view);
    window.present();
    bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &finished);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p></p>", nullptr);
    iterateUntil([&] { return finished; }, std::chrono::seconds(60));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    g_signal_handlers_disconnect_by_data(view, &finished);
    window.set_visible(false);
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();
    AppStyle::install();
    (void)argc;
    (void)argv;

    std::vector<Target> targets;
    if (auto vnc = target("VNC (Xvnc)", Proto::vnc, "TEST_VNC", nullptr, "TEST_VNC_PASSWORD", "TEST_VNC_DISPLAY"))
        targets.push_back(*vnc);
    if (auto rdp = target("RDP (freerdp-shadow, NLA)", Proto::rdp, "TEST_RDP_NLA", "TEST_RDP_NLA_USER",
                          "TEST_RDP_NLA_PASSWORD", "TEST_RDP_NLA_DISPLAY"))
        targets.push_back(*rdp);
    if (targets.empty()) {
        std::fprintf(stderr, "remote_first_frame: no test servers; run it through scripts/test-remote-servers.sh\n");
        return 2;
    }

    const fs::path home = fs::temp_directory_path() / ("brivane-frame-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    Store::setSupportDir(home);
    ::setenv("BRIVANE_HOME", home.c_str(), 1);
    ::setenv("BRIVANE_TEST_QUIT", "1", 1);
    Settings settings(home / "settings.json");
    AppLock::Services lockServices;
    lockServices.keyring = std::make_shared<MemoryKeyring>();
    lockServices.settings = &settings;
    lockServices.testMode = true;
    AppLock lock(std::move(lockServices));

    // The status line's moment: "TEST <name>: connected".
    std::optional<Clock::time_point> connectedAt;
    auto factory = std::make_shared<AppSessionFactory>();
    WindowViews views;
    RemoteSession::Options options;
    options.printLine = [&](const std::string& line) {
        if (line.size() > 11 && line.compare(line.size() - 11, 11, ": connected") == 0) connectedAt = Clock::now();
    };
    RemoteParts::install(*factory, views, options);
    ModelServices services;
    services.lock = &lock;
    services.settings = &settings;
    services.sessions = factory;
    services.askpass = std::make_shared<NoAskpass>();
    services.environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "BRIVANE_TEST_AUTOTRUST") return std::string("1");
        return std::nullopt;
    };
    services.printLine = [](const std::string&) {};
    auto model = std::make_unique<AppModel>(std::move(services));
    factory->setModel(model.get());
    model->start();
    auto commands = std::make_unique<MenuCommands>(*model, lock);
    auto window = std::make_unique<MainWindow>(lock);
    window->attach(*model, views, *commands);
    window->set_default_size(1280, 860);
    window->present();
    iterateUntil([&] { return window->get_mapped(); }, std::chrono::seconds(10));

    int status = 0;
    std::printf("remote_first_frame: tab created → first painted remote frame, median of %d\n", kRuns);
    std::vector<double> bare;
    for (int run = 0; run < kRuns; ++run) bare.push_back(bareWebViewLoad());
    const double anchor = median(bare);
    std::printf("  anchor: a bare web view's first empty page (its web process starting): %.0f ms\n", anchor);
    for (const Target& t : targets) {
        std::system(("DISPLAY=" + t.display + " xsetroot -solid '#4682b4'").c_str());
        Conn conn;
        conn.docId = kLocalDocId;
        conn.name = t.label;
        conn.proto = t.proto;
        conn.host = t.host;
        conn.port = t.port;
        conn.username = t.user;
        model->store.saveConnection(conn, t.password, std::nullopt);
        model->refresh();

        std::vector<double> frames;
        std::vector<double> connects;
        for (int run = 0; run <= kRuns; ++run) {
            for (const AppTab& tab : std::vector<AppTab>(model->tabs)) model->close(tab);
            iterateUntil([] { return false; }, std::chrono::seconds(1));  // the closed tab's page goes
            connectedAt.reset();
            const auto start = Clock::now();
            model->connect(conn);
            auto session = std::dynamic_pointer_cast<RemoteSession>(model->remotes.at(*model->activeTab));
            auto page = std::dynamic_pointer_cast<WebPage>(session->page());
            if (!iterateUntil([&] { return connectedAt.has_value() || session->status().state == RemoteSession::Status::State::closed; },
                              std::chrono::seconds(60)) ||
                !connectedAt) {
                std::printf("%s: did not connect: %s\n", t.label, session->status().message.c_str());
                status = 1;
                break;
            }
            std::optional<Clock::time_point> frameAt;
            GVariantDict arguments;
            g_variant_dict_init(&arguments, nullptr);
            g_variant_dict_insert(&arguments, "red", "i", 0x46);
            g_variant_dict_insert(&arguments, "green", "i", 0x82);
            g_variant_dict_insert(&arguments, "blue", "i", 0xb4);
            webkit_web_view_call_async_javascript_function(
                WEBKIT_WEB_VIEW(page->widget()), kFirstFrame, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                [](GObject*, GAsyncResult*, gpointer data) {
                    *static_cast<std::optional<Clock::time_point>*>(data) = Clock::now();
                },
                &frameAt);
            if (!iterateUntil([&] { return frameAt.has_value(); }, std::chrono::seconds(60))) {
                std::printf("%s: no remote frame\n", t.label);
                status = 1;
                break;
            }
            const double connectMs = std::chrono::duration<double, std::milli>(*connectedAt - start).count();
            const double frameMs = std::chrono::duration<double, std::milli>(*frameAt - start).count();
            if (run == 0) {
                std::printf("  %s: first run with the module's install: %.0f ms\n", t.label, frameMs);
                continue;
            }
            connects.push_back(connectMs);
            frames.push_back(frameMs);
        }
        if (frames.size() != kRuns) continue;
        const double goal = t.proto == Proto::vnc ? 400 : 700;
        const double frame = median(frames);
        std::printf("  %s: connected after %.0f ms, first frame after %.0f ms (goal < %.0f ms: %s); "
                    "%.2f× the anchor, %.0f ms beyond it\n",
                    t.label, median(connects), frame, goal, frame < goal ? "met" : "missed", frame / anchor, frame - anchor);
    }

    // One live desktop: the last tab stays open.
    iterateUntil([] { return false; }, std::chrono::seconds(3));
    const auto [pss, processes] = webProcessPss();
    std::printf("  web process PSS with one live desktop: %.0f MB in %d process%s (goal <= 150 MB: %s)\n",
                pss / 1048576.0, processes, processes == 1 ? "" : "es", pss <= 150 * 1048576LL ? "met" : "missed");

    for (const AppTab& tab : std::vector<AppTab>(model->tabs)) model->close(tab);
    window->set_visible(false);
    window.reset();
    commands.reset();
    model.reset();
    Vault::unload();
    fs::remove_all(home);
    return status;
}
