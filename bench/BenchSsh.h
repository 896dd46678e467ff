// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the terminal timing programs share against the test sshd (scripts/test-sshd.sh): its
// password, its login, its host key made known to ssh, the terminal's text and its prompt, and a
// bare VTE terminal running the same ssh as a Brivane tab, with the same font.
#include <vte/vte.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/records/Conn.h"
#include "core/util/GObjectPtr.h"
#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/SshCommand.h"

namespace brivane::bench {

// The test user's password; without the test sshd it says how to run the program and ends it
// with status 2.
inline const char* testSshdPassword() {
    const char* password = std::getenv("TEST_SSHD_PASSWORD");
    if (!std::getenv("TEST_SSHD_HOST") || !password) {
        std::fprintf(stderr, "run under scripts/test-sshd.sh: the test sshd is not described in TEST_SSHD_*\n");
        std::exit(2);
    }
    return password;
}

inline Conn testLogin() {
    Conn login;
    login.host = std::getenv("TEST_SSHD_HOST");
    login.port = std::atoi(std::getenv("TEST_SSHD_PORT"));
    login.username = std::getenv("TEST_SSHD_USER");
    return login;
}

// Writes the server's host key into `file` and has ssh read it; false when the scan failed.
inline bool knowTestServer(const std::filesystem::path& file) {
    const std::string scan = std::string("ssh-keyscan -p ") + std::getenv("TEST_SSHD_PORT") + " " +
                             std::getenv("TEST_SSHD_HOST") + " > " + file.string() + " 2>/dev/null";
    if (std::system(scan.c_str()) != 0) return false;
    setenv(SshCommand::kTestKnownHostsVariable, file.c_str(), 1);
    return true;
}

inline std::string visibleText(VteTerminal* terminal) {
    GCharPtr text(vte_terminal_get_text(terminal, nullptr, nullptr, nullptr));
    return text ? text.get() : "";
}

// The shell's prompt ends the screen: "$ ".
inline bool showsPrompt(VteTerminal* terminal) {
    std::string text = visibleText(terminal);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "$ ") == 0;
}

// A VTE terminal with Brivane's font, running ssh to the test server as a Brivane tab does,
// asking `server` for the password.
inline GtkWidget* bareSshTerminal(const AskpassServer& server) {
    GtkWidget* terminal = vte_terminal_new();
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string("Monospace 12"), pango_font_description_free);
    vte_terminal_set_font(VTE_TERMINAL(terminal), font.get());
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

}  // namespace brivane::bench
