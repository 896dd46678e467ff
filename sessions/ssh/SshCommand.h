// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The argument list and environment of every ssh the application starts (terminal, SFTP master,
// key installation): the same keep-alive, time-out, prompt count and authentication choice, and
// an environment that sends every question to our askpass server tagged with the session token.
//
//   ProcessRunner::Command command{SshCommand::kExecutable, SshCommand::arguments(login)};
//   command.environment = SshCommand::environment(server, token);
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Conn.h"
#include "core/settings/Settings.h"

namespace brivane {

class AskpassServer;

class SshCommand {
public:
    static constexpr const char* kExecutable = "/usr/bin/ssh";
    // The longest ConnectTimeout ssh takes (a C int of seconds); longer settings count as this.
    static constexpr std::int64_t kMaxConnectTimeout = 2147483647;
    // When set (even empty), every ssh run uses it as its known-hosts file.
    static constexpr const char* kTestKnownHostsVariable = "BRIVANE_TEST_KNOWN_HOSTS";

    // The options every caller puts first; no port, user or destination. The one-argument forms
    // read the connect time-out from the user's settings and BRIVANE_TEST_KNOWN_HOSTS from the
    // environment, so they belong on the main context; a worker takes `connectTimeout()` there
    // first and uses the other forms.
    static std::vector<std::string> options(const Conn& login);
    static std::vector<std::string> options(const Conn& login, std::int64_t connectTimeout,
                                            const std::optional<std::string>& testKnownHosts);
    // options(), then "-p" port, "-l" user (only when not empty), "--", host: the terminal's command
    // line, to which key installation adds its remote command.
    static std::vector<std::string> arguments(const Conn& login);
    static std::vector<std::string> arguments(const Conn& login, std::int64_t connectTimeout,
                                              const std::optional<std::string>& testKnownHosts);
    // The "sshConnectTimeout" setting in seconds, from 1 to kMaxConnectTimeout (default 20).
    static std::int64_t connectTimeout(Settings& settings);
    // BRIVANE_TEST_KNOWN_HOSTS of this process, when set.
    static std::optional<std::string> testKnownHosts();

    // This process's whole environment with the askpass and terminal variables set, each
    // "NAME=value": the child's complete environment.
    static std::vector<std::string> environment(const AskpassServer& server, const std::string& session);
    static std::vector<std::string> environment(const std::string& socketPath, const std::string& session,
                                                const std::vector<std::string>& inherited,
                                                const std::string& askpassProgram);

    // "~" and "~/…" become the user's home folder; "~name/…" and other paths stay as written.
    static std::string expandTilde(const std::string& path);
};

}  // namespace brivane
