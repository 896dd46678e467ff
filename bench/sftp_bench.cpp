// SPDX-License-Identifier: GPL-3.0-or-later
// Times the file-transfer tab's client (ssh control master + one sftp batch per operation)
// against plain OpenSSH to the same server: one large file up and down beside `sftp -b` and
// `scp`, and a folder of many small files up and down beside `sftp -b`. Prints each time and
// the speed ratio (plain time / client time; the goal is at least 0.9). Each time is the best of
// a few rounds.
//
// The server comes from TEST_SSHD_HOST, TEST_SSHD_PORT, TEST_SSHD_USER, TEST_SSHD_PASSWORD, as
// scripts/test-sshd.sh sets them (as root):
//   bash scripts/test-sshd.sh build/bench/sftp_bench [<large file MB, 1024> [<small files, 10000> [<rounds, 3>]]]
// Every run uses a new folder in the remote home and removes it; local files go to a new folder
// under $TMPDIR (or /tmp), removed at the end. The client's time is the operation alone (the tab
// logs in once); a plain run's time includes its own login, as a user of plain OpenSSH pays it.
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "core/records/Uuid.h"
#include "sessions/process/ChildEnvironment.h"
#include "sessions/process/ProcessRunner.h"
#include "sessions/sftp/SftpClient.h"
#include "sessions/ssh/Askpass.h"
#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/SshCommand.h"

namespace {
namespace fs = std::filesystem;
using brivane::FileItem;
using brivane::ProcessRunner;
using brivane::SftpClient;

// Runs `work` on a worker while this thread serves the askpass handler; returns the seconds taken.
double timed(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    auto done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    done.get();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Plain {
    std::string host, port, user, knownHosts;
    std::vector<std::string> environment;  // askpass through our server, as the client has it

    std::vector<std::string> sshOptions() const {
        return {"-o", "UserKnownHostsFile=" + knownHosts, "-o", "PubkeyAuthentication=no", "-o",
                "PreferredAuthentications=keyboard-interactive,password"};
    }
    void run(const std::string& executable, std::vector<std::string> arguments,
             std::optional<std::string> input = std::nullopt) const {
        ProcessRunner::Command command(executable, std::move(arguments));
        command.environment = environment;
        command.input = std::move(input);
        ProcessRunner::Result result = ProcessRunner::run(command);
        if (result.status() != 0)
            throw std::runtime_error(executable + " failed (" + std::to_string(result.status()) + "): " + result.errorOutput);
    }
    // A batch over a connection of its own; "-o BatchMode=no" before "-b" lets it ask the password.
    void sftp(const std::vector<std::string>& commands) const {
        std::vector<std::string> arguments = sshOptions();
        arguments.insert(arguments.end(), {"-o", "BatchMode=no", "-b", "-", "-P", port, "-o", "User=" + user, "--", host});
        std::string input;
        for (const std::string& line : commands) input += line + "\n";
        run(SftpClient::kSftpExecutable, arguments, input);
    }
    void scp(const std::string& from, const std::string& to) const {
        std::vector<std::string> arguments = sshOptions();
        arguments.insert(arguments.end(), {"-p", "-P", port, from, to});
        run("/usr/bin/scp", arguments);
    }
    std::string remote(const std::string& path) const { return user + "@" + host + ":" + path; }
};

void writeLarge(const fs::path& path, std::size_t megabytes) {
    std::vector<char> block(1 << 20);
    std::mt19937 random(17);
    for (char& c : block) c = static_cast<char>(random());
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < megabytes; ++i) {
        block[i % block.size()] ^= static_cast<char>(i);  // no two blocks alike
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

struct Contender {
    std::function<void()> run;      // timed
    std::function<void()> cleanup;  // not timed
};

// The best time of each contender over the rounds; who goes first rotates from round to round,
// so a warm cache or a busy disk favours no one.
std::vector<double> bestOf(int rounds, const std::vector<Contender>& contenders) {
    std::vector<double> best(contenders.size(), std::numeric_limits<double>::max());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(round)) % contenders.size();
            best[i] = std::min(best[i], timed(contenders[i].run));
            timed(contenders[i].cleanup);
        }
    }
    return best;
}

void report(const char* what, double client, const std::vector<std::pair<const char*, double>>& plain) {
    std::printf("%-28s client %7.2f s", what, client);
    for (const auto& [name, seconds] : plain) std::printf(" · %s %7.2f s (%.2f×)", name, seconds, seconds / client);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // ssh runs this program as its askpass helper too.
    brivane::Askpass::runHelperIfNeeded(argc, argv);
    const char* host = std::getenv("TEST_SSHD_HOST");
    const char* port = std::getenv("TEST_SSHD_PORT");
    const char* user = std::getenv("TEST_SSHD_USER");
    const char* password = std::getenv("TEST_SSHD_PASSWORD");
    if (!host || !port || !user || !password) {
        std::fprintf(stderr, "usage: bash scripts/test-sshd.sh %s [<large file MB> [<small files> [<rounds>]]]\n", argv[0]);
        return 2;
    }
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = std::max(argc > 3 ? std::atoi(argv[3]) : 3, 1);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp ? tmp : "/tmp") / "sftp-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path local = pattern;
    std::string secret = password;
    brivane::AskpassServer server(local / "askpass.sock");
    server.setHandler([&](const std::string&, const std::string& prompt, brivane::AskpassPort::Reply reply) {
        reply(prompt.find("continue connecting") != std::string::npos ? "yes" : secret);
    });
    server.start();

    brivane::Conn login;
    login.host = host;
    login.port = std::atoi(port);
    login.username = user;
    login.authMethod = brivane::AuthMethod::password;
    const std::string knownHosts = (local / "known_hosts").string();
    const std::string token = brivane::newRecordId();
    SftpClient client(login, server, token, 20, knownHosts);
    Plain plain{host, port, user, knownHosts, SftpClient::sftpEnvironment(brivane::SshCommand::environment(server, token))};

    int status = 0;
    try {
        std::string home;
        timed([&] { home = client.connect(); });
        const std::string base = home + "/bench-" + brivane::newRecordId();
        const std::string c = base + "/client", p = base + "/sftp", s = base + "/scp";
        auto q = [](const std::string& path) { return SftpClient::q(path); };
        timed([&] { client.run({"mkdir " + q(base), "mkdir " + q(c), "mkdir " + q(p), "mkdir " + q(s)}); });
        auto removeRemote = [&](const std::string& path) { client.run({"rm " + q(path)}); };
        auto removeRemoteFolder = [&](const std::string& folder) {
            client.run({"cd " + q(folder), "rm *", "cd ..", "rmdir " + q(fs::path(folder).filename().string())});
        };
        const fs::path down = local / "down";
        auto removeLocal = [&] {
            fs::remove_all(down);
            fs::create_directory(down);
        };
        fs::create_directory(down);

        writeLarge(local / "large.bin", megabytes);
        ::sync();  // the file's write-back must not land on whoever goes first
        const std::string large = (local / "large.bin").string();
        const std::string what = std::to_string(megabytes) + " MB file";
        auto up = bestOf(rounds, {
            {[&] { client.upload({large}, c); }, [&] { removeRemote(c + "/large.bin"); }},
            {[&] { plain.sftp({"put -p " + q(large) + " " + q(p + "/")}); }, [&] { removeRemote(p + "/large.bin"); }},
            {[&] { plain.scp(large, plain.remote(s + "/")); }, [&] { removeRemote(s + "/large.bin"); }},
        });
        report(("upload " + what).c_str(), up[0], {{"sftp -b", up[1]}, {"scp", up[2]}});

        timed([&] { client.upload({large}, c); });
        const FileItem remoteLarge{"large.bin", c + "/large.bin", false, 0, std::nullopt, "-", false};
        auto get = bestOf(rounds, {
            {[&] { client.download({remoteLarge}, down.string()); }, removeLocal},
            {[&] { plain.sftp({"get -p " + q(remoteLarge.path) + " " + q(down.string() + "/")}); }, removeLocal},
            {[&] { plain.scp(plain.remote(remoteLarge.path), down.string() + "/"); }, removeLocal},
        });
        report(("download " + what).c_str(), get[0], {{"sftp -b", get[1]}, {"scp", get[2]}});
        timed([&] { removeRemote(remoteLarge.path); });
        fs::remove(large);

        const fs::path small = local / "small";
        fs::create_directory(small);
        for (int i = 0; i < count; ++i) std::ofstream(small / ("f" + std::to_string(i))) << std::string(100 + i % 900, 'x');
        ::sync();
        const std::string many = std::to_string(count) + " small files";
        auto manyUp = bestOf(rounds, {
            {[&] { client.upload({small.string()}, c); }, [&] { removeRemoteFolder(c + "/small"); }},
            {[&] { plain.sftp({"put -r -p " + q(small.string()) + " " + q(p + "/")}); },
             [&] { removeRemoteFolder(p + "/small"); }},
        });
        report(("upload " + many).c_str(), manyUp[0], {{"sftp -b", manyUp[1]}});

        timed([&] { client.upload({small.string()}, c); });
        const FileItem remoteSmall{"small", c + "/small", true, 0, std::nullopt, "d", false};
        auto manyGet = bestOf(rounds, {
            {[&] { client.download({remoteSmall}, down.string()); }, removeLocal},
            {[&] { plain.sftp({"get -r -p " + q(remoteSmall.path) + " " + q(down.string() + "/")}); }, removeLocal},
        });
        report(("download " + many).c_str(), manyGet[0], {{"sftp -b", manyGet[1]}});

        timed([&] {
            removeRemoteFolder(c + "/small");
            client.run({"rmdir " + q(c), "rmdir " + q(p), "rmdir " + q(s), "rmdir " + q(base)});
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sftp_bench: %s\n", error.what());
        status = 1;
    }
    client.close();
    std::error_code ignored;
    fs::remove_all(local, ignored);
    return status;
}
