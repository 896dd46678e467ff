// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The askpass socket server: every question that an ssh child asks arrives here from the
// executable's askpass mode, goes to the handler on the main context, and the handler's reply is
// sent back. Only this user's processes get an answer: the socket is made 0600 inside a private
// folder and each peer's uid is checked. A reply that comes after the server stopped is dropped.
//
//   AskpassServer server;                    // <runtime folder>/brivane-<pid>.sock
//   server.setHandler([](auto& token, auto& prompt, auto reply) { reply("yes"); });
//   server.start();
//   runner.environment = SshCommand::environment(server, token);
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/model/AskpassPort.h"

namespace brivane {

class AskpassServer : public AskpassPort {
public:
    // The socket "brivane-<pid>.sock" in the private runtime folder (RuntimeDir); when there is
    // none, the server stays silent and `error()` says why. Starting removes the sockets that
    // ended runs left there.
    AskpassServer();
    // The socket at the given path, whose folder the caller keeps private.
    explicit AskpassServer(std::filesystem::path socketPath);
    ~AskpassServer() override;
    AskpassServer(const AskpassServer&) = delete;
    AskpassServer& operator=(const AskpassServer&) = delete;

    void setHandler(Handler handler) override;
    void start() override;
    // Removes the socket file and releases the handler; questions still open are closed
    // unanswered (ssh takes that as a cancel). Also done when the server is destroyed.
    void stop();

    const std::string& path() const { return path_; }
    bool listening() const { return fd_ >= 0; }
    // Why the server does not listen; empty while it does or before `start`.
    const std::string& error() const { return error_; }
    // The whole environment of an ssh or sftp child asking through this server for `session`.
    std::vector<std::string> environment(const std::string& session) const;

    struct State;  // shared with the threads that serve connections

private:
    std::string path_;
    std::string error_;
    bool inRuntimeDir_ = false;
    int fd_ = -1;
    std::shared_ptr<State> state_;
    std::thread acceptor_;
};

}  // namespace brivane
