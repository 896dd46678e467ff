// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a terminal session needs of the terminal it runs ssh in: start a child under a
// pseudo-terminal, show bytes as if received, end the child; report the first output of each
// run and the child's end, and keep the time of the last key or output for the idle close.
// Subclasses (the VTE view, the headless pty) do the I/O and call the protected hooks on the
// main context; the bookkeeping lives here so every engine behaves the same.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

class TerminalEngine {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // One child: its executable, the arguments after the program name, the whole environment
    // ("NAME=value") and the name the process shows (argv[0]).
    struct Launch {
        std::string executable;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string processName;
    };
    // The exit code a child gets when its executable cannot be started at all (the shell's).
    static constexpr int kCannotStart = 127;

    explicit TerminalEngine(Clock clock = {});
    virtual ~TerminalEngine();
    TerminalEngine(const TerminalEngine&) = delete;
    TerminalEngine& operator=(const TerminalEngine&) = delete;

    // Called on the main context, once per run, on the first output of the child.
    std::function<void()> onFirstOutput;
    // Called on the main context when the child has ended: its exit code, none for a signal.
    std::function<void(std::optional<int> exitCode)> onExit;

    // A new run: the first-output flag cleared, the last activity now.
    void beginRun();
    // Starts the child. A child still running from an earlier start is killed first; its end is
    // not reported, so a restart never sees the previous run's exit.
    void start(const Launch& launch);
    // Asks the running child to end (SIGTERM); its exit is reported as usual.
    void terminate();
    // Shows bytes as if the child had written them (messages); not output.
    virtual void feed(std::string_view bytes) = 0;
    // The terminal's full reset (ESC c), before a run starts; keys typed after it reach the run.
    virtual void reset() { feed("\x1b" "c"); }

    bool gotData() const { return gotData_; }
    TimePoint lastActivity() const { return lastActivity_; }
    bool running() const { return running_; }
    TimePoint now() const { return clock_(); }

protected:
    // Runs the child; exactly one childExited follows, also when it cannot start.
    virtual void spawn(const Launch& launch) = 0;
    // Sends a signal to the child, or remembers it until the child exists.
    virtual void signalChild(int signal) = 0;

    // The child wrote something the user can see.
    void outputArrived();
    // The user typed something that went to the child.
    void inputSent();
    // The child has ended (wait status already decoded).
    void childExited(std::optional<int> exitCode);

private:
    Clock clock_;
    bool gotData_ = false;
    TimePoint lastActivity_;
    bool running_ = false;
    bool discardExit_ = false;
    std::optional<Launch> pending_;
};

}  // namespace brivane
