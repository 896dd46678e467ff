// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/ssh/SshCommand.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <map>

#include "sessions/ssh/Askpass.h"
#include "sessions/ssh/AskpassServer.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
using Args = std::vector<std::string>;

// Checks SshCommand's pure functions: the options and arguments built from a Conn and a connect
// time-out, the environment that sends ssh's questions to an askpass server, and ~ expansion of
// key paths. Expected results are exact vectors, so the order of options is checked too. kFixed
// holds the keep-alive options that open every expected option list.
const Args kFixed = {"-o", "ServerAliveInterval=30", "-o", "ServerAliveCountMax=3"};

// Joins the parts in the order given.
Args concat(std::initializer_list<Args> parts) {
    Args all;
    for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A Conn for example.org as user "u"; the key path is left empty unless given.
Conn login(AuthMethod method, std::optional<std::string> keyPath = std::nullopt) {
    Conn conn;
    conn.authMethod = method;
    conn.keyPath = std::move(keyPath);
    conn.host = "example.org";
    conn.username = "u";
    return conn;
}

TEST(SshCommand, OptionsFollowTheTimeOutSettingAndTheAuthenticationMethod) {
    const std::string home = g_get_home_dir();
    // Only the password method adds these, after the prompt count.
    const Args password = {"-o", "PubkeyAuthentication=no", "-o",
                           "PreferredAuthentications=keyboard-interactive,password"};
    const Args prompts = {"-o", "NumberOfPasswordPrompts=3"};
    struct Case {
        const char* name;
        Conn login;
        std::optional<std::int64_t> timeout;  // absent: never set
        std::optional<std::string> knownHosts;
        Args expected;
    };
    // Time-out rules by example: absent gives 20, 0 and -5 give 1, and 9999999999 is clamped to
    // 2147483647. A known-hosts value, even an empty one, adds UserKnownHostsFile before any -i.
    // The key method adds -i and IdentitiesOnly only when a key path is set.
    const Case cases[] = {
        {"password, default time-out", login(AuthMethod::password), std::nullopt, std::nullopt,
         concat({kFixed, {"-o", "ConnectTimeout=20"}, prompts, password})},
        {"time-out 0 counts as 1", login(AuthMethod::agent), 0, std::nullopt,
         concat({kFixed, {"-o", "ConnectTimeout=1"}, prompts})},
        {"negative time-out counts as 1", login(AuthMethod::agent), -5, std::nullopt,
         concat({kFixed, {"-o", "ConnectTimeout=1"}, prompts})},
        {"stored time-out", login(AuthMethod::agent), 45, std::nullopt,
         concat({kFixed, {"-o", "ConnectTimeout=45"}, prompts})},
        {"time-out beyond what ssh takes", login(AuthMethod::agent), 9999999999, std::nullopt,
         concat({kFixed, {"-o", "ConnectTimeout=2147483647"}, prompts})},
        {"the longest time-out ssh takes", login(AuthMethod::agent), 2147483647, std::nullopt,
         concat({kFixed, {"-o", "ConnectTimeout=2147483647"}, prompts})},
        {"key file with ~ expanded", login(AuthMethod::key, "~/.ssh/id_ed25519"), std::nullopt, std::nullopt,
         concat({kFixed, {"-o", "ConnectTimeout=20"}, prompts,
                 {"-i", home + "/.ssh/id_ed25519", "-o", "IdentitiesOnly=yes"}})},
        {"key method without a key file", login(AuthMethod::key), std::nullopt, std::nullopt,
         concat({kFixed, {"-o", "ConnectTimeout=20"}, prompts})},
        {"test known-hosts file, even empty", login(AuthMethod::agent), std::nullopt, std::string(),
         concat({kFixed, {"-o", "ConnectTimeout=20"}, prompts, {"-o", "UserKnownHostsFile="}})},
        {"test known-hosts before the key", login(AuthMethod::key, "/k"), std::nullopt, std::string("/kh"),
         concat({kFixed, {"-o", "ConnectTimeout=20"}, prompts, {"-o", "UserKnownHostsFile=/kh"},
                 {"-i", "/k", "-o", "IdentitiesOnly=yes"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Settings settings(dir / "settings.json");
        // The setting is written only for cases that have a value, so the first case reads the
        // default.
        if (c.timeout) settings.set("sshConnectTimeout", *c.timeout);
        EXPECT_EQ(SshCommand::options(c.login, SshCommand::connectTimeout(settings), c.knownHosts), c.expected);
        EXPECT_FALSE(settings.contains("sshIdleMinutes"));  // registering writes nothing
    }
}

TEST(SshCommand, TheTerminalCommandLineAlwaysNamesThePortAndEndsWithTheHostAfterDashes) {
    Conn c = login(AuthMethod::password);
    c.port = 2222;
    // Options first, then -p, -l, and "--" with the host last.
    EXPECT_EQ(SshCommand::arguments(c, 20, std::nullopt),
              (Args{"-o", "ServerAliveInterval=30", "-o", "ServerAliveCountMax=3", "-o", "ConnectTimeout=20", "-o",
                    "NumberOfPasswordPrompts=3", "-o", "PubkeyAuthentication=no", "-o",
                    "PreferredAuthentications=keyboard-interactive,password", "-p", "2222", "-l", "u", "--",
                    "example.org"}));

    // No user name, no -l; port 22 is still passed; a host like an option stays a host.
    Conn odd = login(AuthMethod::agent);
    // Without a user name, no -l is passed.
    odd.username.clear();
    // A host that looks like an option comes after "--", so ssh reads it as a host.
    odd.host = "-oProxyCommand=touch /tmp/x";
    Args args = SshCommand::arguments(odd, 20, std::nullopt);
    Args tail(args.end() - 4, args.end());
    EXPECT_EQ(tail, (Args{"-p", "22", "--", "-oProxyCommand=touch /tmp/x"}));
    EXPECT_EQ(std::find(args.begin(), args.end(), "-l"), args.end());
}

// Splits each entry at its first '=', so "KEEP=a=b" gives KEEP and "a=b". A missing '=' or a name
// seen twice fails the test.
std::map<std::string, std::string> asMap(const Args& environment) {
    std::map<std::string, std::string> map;
    for (const std::string& entry : environment) {
        auto equals = entry.find('=');
        EXPECT_NE(equals, std::string::npos) << entry;
        EXPECT_TRUE(map.emplace(entry.substr(0, equals), entry.substr(equals + 1)).second) << "twice: " << entry;
    }
    return map;
}

TEST(SshCommand, EnvironmentSendsQuestionsToTheServerAndKeepsOrSetsTheRest) {
    // TERM is replaced, the askpass variables are overwritten, SSH_ASKPASS_REQUIRE becomes
    // "force", and NOEQUALS is dropped; otherwise asMap would reject it.
    const Args inherited = {"DISPLAY=:5", "LANG=de_DE.UTF-8", "TERM=dumb", "SSH_ASKPASS=/usr/bin/other",
                            "BRIVANE_SESSION=old", "SSH_ASKPASS_REQUIRE=never", "KEEP=a=b", "NOEQUALS"};
    auto env = asMap(SshCommand::environment("/run/sock", "tok-1", inherited, "/opt/brivane"));
    const std::map<std::string, std::string> expected = {
        {"DISPLAY", ":5"},
        {"LANG", "de_DE.UTF-8"},
        {"TERM", "xterm-256color"},
        {"COLORTERM", "truecolor"},
        {"SSH_ASKPASS", "/opt/brivane"},
        {"SSH_ASKPASS_REQUIRE", "force"},
        {"BRIVANE_ASKPASS_SOCKET", "/run/sock"},
        {"BRIVANE_SESSION", "tok-1"},
        {"KEEP", "a=b"},
    };
    EXPECT_EQ(env, expected);

    // With nothing inherited, DISPLAY and LANG fall back to ":0" and "en_US.UTF-8".
    auto bare = asMap(SshCommand::environment("/run/sock", "t", {}, "/opt/brivane"));
    EXPECT_EQ(bare["DISPLAY"], ":0");
    EXPECT_EQ(bare["LANG"], "en_US.UTF-8");
}

TEST(SshCommand, EnvironmentOfAServerNamesItsSocketAndThisExecutable) {
    test::TempDir dir;
    AskpassServer server(dir / "a.sock");
    auto env = asMap(server.environment("tok"));
    EXPECT_EQ(env["BRIVANE_ASKPASS_SOCKET"], (dir / "a.sock").string());
    EXPECT_EQ(env["BRIVANE_SESSION"], "tok");
    // SSH_ASKPASS names the running executable, read from /proc/self/exe.
    EXPECT_EQ(env["SSH_ASKPASS"], std::filesystem::read_symlink("/proc/self/exe").string());
    ASSERT_NE(std::getenv("PATH"), nullptr);
    EXPECT_EQ(env["PATH"], std::getenv("PATH"));
}

TEST(SshCommand, TildeExpansion) {
    const std::string home = g_get_home_dir();
    struct Case {
        const char* input;
        std::string expected;
    };
    // Only "~" alone or a leading "~/" is expanded; "~user", a ~ inside a path, a relative path
    // and the empty string stay unchanged.
    const Case cases[] = {
        {"~", home},
        {"~/.ssh/id_rsa", home + "/.ssh/id_rsa"},
        {"~root/.ssh/id", "~root/.ssh/id"},  // no other user's home is looked up
        {"~no-such-user-zz/id", "~no-such-user-zz/id"},
        {"/keys/~/id", "/keys/~/id"},
        {"relative/id", "relative/id"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(SshCommand::expandTilde(c.input), c.expected);
    }
}

}  // namespace
}  // namespace brivane
