// SPDX-License-Identifier: GPL-3.0-or-later
// Time for 50 MB of output (`cat` of a file over ssh to the test sshd) to be shown in a Brivane
// terminal (the session's view in its tab host) and in a bare VTE terminal in a plain window,
// and their ratio (goal: at most 1.1). Needs a display and the test sshd:
//   bash scripts/test-sshd.sh bash tests/app/display-run.sh build/bench/terminal_output_bench
#include <adwaita.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>
#include <vte/vte.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "app/sessions/terminal/BrivaneTerminalView.h"
#include "app/sessions/terminal/TerminalHost.h"
#include "core/util/GObjectPtr.h"
#include "sessions/ssh/Askpass.h"
#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/SshCommand.h"
#include "sessions/ssh/TerminalSession.h"

namespace fs = std::filesystem;
using namespace brivane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBytes = 50u * 1000 * 1000;
constexpr int kRuns = 4;
constexpr const char* kDone = "BENCH-DONE-";

bool iterateUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    return done();
}

std::string visibleText(VteTerminal* terminal) {
    GCharPtr text(vte_terminal_get_text(terminal, nullptr, nullptr, nullptr));
    return text ? text.get() : "";
}

// What the screen watch looks for.
struct Watch {
    VteTerminal* terminal;
    std::string line;
    bool seen = false;
};

// Types the command and returns the seconds until its end marker shows on the screen.
double timeCat(VteTerminal* terminal, const fs::path& file, int run) {
    // The marker is computed by the shell, so the typed command line never shows it.
    const std::string command = "cat " + file.string() + "; echo " + kDone + "$((" + std::to_string(run) + "+0))\n";
    Watch watch{terminal, std::string("\n") + kDone + std::to_string(run)};
    const guint source = g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            if (visibleText(w->terminal).find(w->line) != std::string::npos) w->seen = true;
            return G_SOURCE_CONTINUE;
        },
        &watch);
    const auto start = Clock::now();
    vte_terminal_feed_child(terminal, command.c_str(), -1);
    const bool done = iterateUntil([&] { return watch.seen; }, std::chrono::seconds(300));
    g_source_remove(source);
    if (!done) {
        std::fprintf(stderr, "the output did not end within 300 s\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Conn testLogin() {
    Conn login;
    login.host = std::getenv("TEST_SSHD_HOST");
    login.port = std::atoi(std::getenv("TEST_SSHD_PORT"));
    login.username = std::getenv("TEST_SSHD_USER");
    return login;
}

// Waits for the shell prompt: the screen ends with "$ ".
void waitForPrompt(VteTerminal* terminal) {
    if (!iterateUntil([&] {
            std::string text = visibleText(terminal);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            return text.size() >= 2 && text.compare(text.size() - 2, 2, "$ ") == 0;
        }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "no shell prompt:\n%s\n", visibleText(terminal).c_str());
        std::exit(1);
    }
}

// A bare VTE terminal in a plain window, running the same ssh.
GtkWidget* bareTerminal(Gtk::Window& window, const AskpassServer& server) {
    GtkWidget* terminal = vte_terminal_new();
    // The same font, so that only what the session and view add is measured.
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string("Monospace 12"), pango_font_description_free);
    vte_terminal_set_font(VTE_TERMINAL(terminal), font.get());
    window.set_child(*Glib::wrap(terminal));
    window.present();
    std::vector<std::string> args = SshCommand::arguments(testLogin(), 20, SshCommand::testKnownHosts());
    std::vector<char*> argv{const_cast<char*>(SshCommand::kExecutable)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = SshCommand::environment(server, "bench");
    std::vector<char*> envv;
    for (auto& e : env) envv.push_back(e.data());
    envv.push_back(nullptr);
    vte_terminal_spawn_async(VTE_TERMINAL(terminal), VTE_PTY_DEFAULT, nullptr, argv.data(), envv.data(), G_SPAWN_DEFAULT,
                             nullptr, nullptr, nullptr, -1, nullptr, nullptr, nullptr);
    return terminal;
}

}  // namespace

int main(int argc, char** argv) {
    Askpass::runHelperIfNeeded(argc, argv);
    const char* password = std::getenv("TEST_SSHD_PASSWORD");
    if (!std::getenv("TEST_SSHD_HOST") || !password) {
        std::fprintf(stderr, "run under scripts/test-sshd.sh: the test sshd is not described in TEST_SSHD_*\n");
        return 2;
    }
    gtk_init();
    Gtk::init_gtkmm_internals();
    adw_init();

    char scratch[] = "/tmp/brivane-output-bench-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    const fs::path dir = scratch;
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // Printable lines of 79 characters, as a log or a listing would be.
    const fs::path file = dir / "output.txt";
    {
        std::ofstream out(file, std::ios::binary);
        std::mt19937 random(42);
        std::string line(80, '\n');
        for (std::size_t written = 0; written < kBytes; written += line.size()) {
            for (std::size_t i = 0; i + 1 < line.size(); ++i) line[i] = static_cast<char>(' ' + random() % 95);
            out << line;
        }
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const std::string knownHosts = (dir / "known_hosts").string();
    const std::string scan = std::string("ssh-keyscan -p ") + std::getenv("TEST_SSHD_PORT") + " " +
                             std::getenv("TEST_SSHD_HOST") + " > " + knownHosts + " 2>/dev/null";
    if (std::system(scan.c_str()) != 0) return 1;
    setenv(SshCommand::kTestKnownHostsVariable, knownHosts.c_str(), 1);

    AskpassServer server(dir / "askpass.sock");
    server.setHandler([password](const std::string&, const std::string&, AskpassPort::Reply reply) { reply(password); });
    server.start();

    // Both terminals side by side; the runs alternate, so neither gains from going second.
    Gtk::Window bareWindow;
    bareWindow.set_default_size(900, 560);
    VteTerminal* bare = VTE_TERMINAL(bareTerminal(bareWindow, server));
    Gtk::Window ourWindow;
    ourWindow.set_default_size(900, 560);
    auto engine = std::make_unique<BrivaneTerminalView>();
    VteTerminal* ours = VTE_TERMINAL(engine->widget());
    TerminalHost host(*engine);
    ourWindow.set_child(host);
    ourWindow.present();
    TerminalSession session("bench", testLogin(), server, std::move(engine));
    session.start(testLogin());
    waitForPrompt(bare);
    waitForPrompt(ours);

    double bareBest = 1e9;
    double ourBest = 1e9;
    for (int run = 1; run <= kRuns; ++run) {
        bareBest = std::min(bareBest, timeCat(bare, file, 2 * run));
        ourBest = std::min(ourBest, timeCat(ours, file, 2 * run + 1));
    }
    std::printf("terminal-output-50MB bare-vte %.2f s (best of %d)\n", bareBest, kRuns);
    std::printf("terminal-output-50MB brivane %.2f s (best of %d)\n", ourBest, kRuns);
    std::printf("terminal-output-50MB ratio %.2f (goal <= 1.10)\n", ourBest / bareBest);
    session.stop();
    iterateUntil([&] { return session.status().state == SessionStatus::State::closed; }, std::chrono::seconds(10));
    server.stop();
    fs::remove_all(dir);
    return 0;
}
