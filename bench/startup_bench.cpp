// SPDX-License-Identifier: GPL-3.0-or-later
// Time from process start to the first painted frame of the main window, with an empty support
// folder and with a built-in workspace of 10,000 connections, against a bare gtkmm + libadwaita
// window (bench/anchors/bare_window) started and timed the same way. The three starts alternate
// in every round, so a machine busy with other work slows them alike; the ratios are of the
// medians. Needs a display and a session bus:
//   bash tests/app/display-run.sh build/bench/startup_bench [rounds]
// Under Xvfb most of the time is GTK probing and starting software GL; GDK_DEBUG=gl-disable
// shows the cost without it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchRun.h"
#include "bench/BenchWorkspace.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 15;
constexpr double kEmptyGoal = 1.15;  // ratio to the bare window
constexpr double kLargeGoal = 1.3;

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Start {
    double wall = 0;       // milliseconds from spawning to the first frame
    double processor = 0;  // processor time the program used until it was ended right after
};

// One start, or nothing when it drew no frame.
std::optional<Start> startOnce(const std::string& brivane, const fs::path& home, const fs::path& scratch) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("BRIVANE_", 0) == 0) continue;
        env.push_back(entry);
    }
    // Its own home, so that GTK's caches and settings stay out of the user's.
    env.push_back("HOME=" + scratch.string());
    env.push_back("XDG_CACHE_HOME=" + (scratch / "cache").string());
    env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    env.push_back("GSETTINGS_BACKEND=memory");
    env.push_back("BRIVANE_HOME=" + home.string());
    env.push_back("BRIVANE_TEST_FIRST_FRAME=1");
    env.push_back("BRIVANE_TEST_QUIT=60");  // only if the frame never comes
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = brivane;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const long long started = monotonicNs();
    const int spawned = posix_spawn(&pid, brivane.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    // Read until the frame's line is complete, then end the program: how long it takes to
    // quit is not measured, and a busy machine cannot make it quit before its first frame.
    const std::string tag = "first-frame-monotonic-ns ";
    std::string text;
    char buffer[256];
    std::size_t at = std::string::npos;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        at = text.find(tag);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) break;
    }
    kill(pid, SIGTERM);
    close(out[0]);
    int status = 0;
    rusage used{};
    wait4(pid, &status, 0, &used);
    if (at == std::string::npos) return std::nullopt;
    const long long frame = std::atoll(text.c_str() + at + tag.size());
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return Start{static_cast<double>(frame - started) / 1e6, ms(used.ru_utime) + ms(used.ru_stime)};
}


}  // namespace

int main(int argc, char** argv) {
    const int rounds = brivane::bench::displayRounds(argc, argv, kRounds);
    const std::string brivane = BRIVANE_EXECUTABLE;
    const std::string bare = BARE_WINDOW_EXECUTABLE;
    const fs::path dir = fs::temp_directory_path() / ("brivane-startup-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "large");
    fs::create_directories(dir / "scratch");
    std::ofstream(dir / "large" / "data.json", std::ios::binary) << brivane::bench::makeWorkspace(10000);

    struct Program {
        const char* label;
        const std::string& program;
        fs::path home;
        std::vector<double> wall, processor;
    };
    std::vector<Program> programs{{"bare gtkmm + libadwaita window", bare, dir / "empty", {}, {}},
                                  {"Brivane, empty support folder  ", brivane, dir / "empty", {}, {}},
                                  {"Brivane, 10,000 connections    ", brivane, dir / "large", {}, {}}};
    for (Program& p : programs) startOnce(p.program, p.home, dir / "scratch");  // warm the file cache
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < programs.size(); ++i) {
            // A different one goes first in each round.
            Program& p = programs[(i + static_cast<std::size_t>(round)) % programs.size()];
            if (auto start = startOnce(p.program, p.home, dir / "scratch")) {
                p.wall.push_back(start->wall);
                p.processor.push_back(start->processor);
            }
        }
    fs::remove_all(dir);
    for (const Program& p : programs) {
        if (p.wall.empty()) {
            std::printf("%s: no frame was drawn (is there a display and a session bus?)\n", p.label);
            return 1;
        }
        std::printf("%s: median %.0f ms, best %.0f ms of %zu starts; processor time %.0f ms\n", p.label,
                    brivane::bench::median(p.wall), *std::min_element(p.wall.begin(), p.wall.end()), p.wall.size(),
                    brivane::bench::median(p.processor));
    }
    const double anchor = brivane::bench::median(programs[0].wall);
    const double anchorProcessor = brivane::bench::median(programs[0].processor);
    std::printf("start to first frame, empty: ratio %.2f to the bare window (goal <= %.2f); processor time %.2f\n",
                brivane::bench::median(programs[1].wall) / anchor, kEmptyGoal, brivane::bench::median(programs[1].processor) / anchorProcessor);
    std::printf("start to first frame, 10,000 connections: ratio %.2f to the bare window (goal <= %.2f); processor "
                "time %.2f\n",
                brivane::bench::median(programs[2].wall) / anchor, kLargeGoal, brivane::bench::median(programs[2].processor) / anchorProcessor);
    return 0;
}
