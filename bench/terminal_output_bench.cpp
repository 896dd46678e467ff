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
#include "bench/BenchSsh.h"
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
            if (bench::visibleText(w->terminal).find(w->line) != std::string::npos) w->seen = true;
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

// Waits for the shell prompt.
void waitForPrompt(VteTerminal* terminal) {
    if (!iterateUntil([&] { return bench::showsPrompt(terminal); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "no shell prompt:\n%s\n", bench::visibleText(terminal).c_str());
        std::exit(1);
    }
}

// A bare VTE terminal in a plain window, running the same ssh.
GtkWidget* bareTerminal(Gtk::Window& window, const AskpassServer& server) {
    GtkWidget* terminal = bench::bareSshTerminal(server);
    window.set_child(*Glib::wrap(terminal));
    window.present();
    return terminal;
}

}  // namespace

int main(int argc, char** argv) {
    Askpass::runHelperIfNeeded(argc, argv);
    const char* password = bench::testSshdPassword();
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
    if (!bench::knowTestServer(dir / "known_hosts")) return 1;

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
    TerminalSession session("bench", bench::testLogin(), server, std::move(engine));
    session.start(bench::testLogin());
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
