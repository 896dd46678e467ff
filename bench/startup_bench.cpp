// SPDX-License-Identifier: GPL-3.0-or-later
// Time from process start to the first painted frame of the main window, with an empty support
// folder and with a built-in workspace of 10,000 connections. Needs a display and a session bus:
//   dbus-run-session -- xvfb-run -a build/bench/startup_bench
// Under Xvfb most of the time is GTK probing and starting software GL; GDK_DEBUG=gl-disable
// shows the cost without it.
#include <fcntl.h>
#include <spawn.h>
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

#include "bench/BenchWorkspace.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 7;
constexpr double kGoalMs = 300;

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One start: milliseconds from spawning to the first frame, or nothing when it drew none.
std::optional<double> startOnce(const std::string& brivane, const fs::path& home, const fs::path& scratch) {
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
    env.push_back("BRIVANE_TEST_QUIT=0.5");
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
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string tag = "first-frame-monotonic-ns ";
    const auto at = text.find(tag);
    if (at == std::string::npos) return std::nullopt;
    const long long frame = std::atoll(text.c_str() + at + tag.size());
    return static_cast<double>(frame - started) / 1e6;
}

void measure(const char* label, const std::string& brivane, const fs::path& home, const fs::path& scratch) {
    std::vector<double> times;
    startOnce(brivane, home, scratch);  // warm the file cache
    for (int i = 0; i < kRuns; ++i)
        if (auto ms = startOnce(brivane, home, scratch)) times.push_back(*ms);
    if (times.empty()) {
        std::printf("%s: no frame was drawn (is there a display?)\n", label);
        return;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%s: best %.0f ms, median %.0f ms of %zu starts; ratio to the %.0f ms goal %.2f\n", label, times.front(),
                median, times.size(), kGoalMs, median / kGoalMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "no display: run it as  dbus-run-session -- xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    const std::string brivane = argc > 1 ? argv[1] : BRIVANE_EXECUTABLE;
    const fs::path dir = fs::temp_directory_path() / ("brivane-startup-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "large");
    fs::create_directories(dir / "scratch");
    std::ofstream(dir / "large" / "data.json", std::ios::binary) << brivane::bench::makeWorkspace(10000);

    measure("start to first frame, empty support folder", brivane, dir / "empty", dir / "scratch");
    measure("start to first frame, 10,000 connections  ", brivane, dir / "large", dir / "scratch");
    fs::remove_all(dir);
    return 0;
}
