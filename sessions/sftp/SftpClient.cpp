// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/sftp/SftpClient.h"

#include <glib.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "core/records/StoreError.h"
#include "core/settings/Settings.h"
#include "core/util/GObjectPtr.h"
#include "sessions/process/ChildEnvironment.h"
#include "sessions/process/RuntimeDir.h"
#include "sessions/sftp/TransferError.h"
#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/SshCommand.h"
#include "sessions/ssh/SshErrorText.h"

namespace brivane {
namespace {
using namespace std::chrono_literals;

constexpr const char* kWorkingDirectory = "Remote working directory: ";
constexpr auto kConnectDeadline = 120s;
constexpr auto kReadyPoll = 150ms;
const char* const kClosed = "The connection was closed.";

std::string validUtf8(const std::string& bytes) {
    GCharPtr valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
    return valid.get();
}

std::vector<std::string> splitLines(const std::string& text, bool keepEmpty) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t feed = text.find('\n', start);
        std::string piece = text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
        if (keepEmpty || !piece.empty()) lines.push_back(std::move(piece));
        if (feed == std::string::npos) return lines;
        start = feed + 1;
    }
}

// LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR, in UTF-8.
bool hasLineBreak(const std::string& text) {
    if (text.find_first_of("\n\v\f\r") != std::string::npos) return true;
    for (const char* mark : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        if (text.find(mark) != std::string::npos) return true;
    return false;
}

bool isUtf8Locale(const std::string& name) {
    GCharPtr lower(g_ascii_strdown(name.c_str(), -1));
    const std::string text = lower.get();
    // sftp goes by the name before it asks the C library.
    if (text.find("utf-8") == std::string::npos && text.find("utf8") == std::string::npos) return false;
    locale_t locale = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!locale) return false;
    bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    ::freelocale(locale);
    return utf8;
}

}  // namespace

SftpClient::SftpClient(const Conn& login, const AskpassServer& server, std::string token)
    : SftpClient(login, server, std::move(token), SshCommand::connectTimeout(Settings::shared()),
                 SshCommand::testKnownHosts()) {}

SftpClient::SftpClient(const Conn& login, const AskpassServer& server, std::string token,
                       std::int64_t connectTimeout, const std::optional<std::string>& testKnownHosts)
    : login_(login),
      token_(std::move(token)),
      controlPath_((RuntimeDir::path() / ("brv-" + token_.substr(0, 8) + ".sock")).string()),
      sshOptions_(SshCommand::options(login_, connectTimeout, testKnownHosts)),
      env_(sftpEnvironment(SshCommand::environment(server, token_))) {}

SftpClient::~SftpClient() {
    close();
    if (masterDrain_.joinable()) masterDrain_.join();
}

std::vector<std::string> SftpClient::destination() const {
    std::vector<std::string> list;
    if (!login_.username.empty()) list.insert(list.end(), {"-l", login_.username});
    // The host after "--": a host that begins with "-" is never read as an option.
    list.insert(list.end(), {"-p", std::to_string(login_.port), "--", login_.host});
    return list;
}

std::vector<std::string> SftpClient::masterArguments() const {
    std::vector<std::string> list = sshOptions_;
    list.insert(list.end(), {"-M", "-S", controlPath_, "-o", "ControlPersist=no", "-N", "-T"});
    auto dest = destination();
    list.insert(list.end(), dest.begin(), dest.end());
    return list;
}

std::vector<std::string> SftpClient::batchArguments() const {
    std::vector<std::string> list = {"-o", "ControlPath=" + controlPath_, "-o", "ControlMaster=no", "-b", "-",
                                     "-P", std::to_string(login_.port)};
    if (!login_.username.empty()) list.insert(list.end(), {"-o", "User=" + login_.username});
    list.insert(list.end(), {"--", login_.host});
    return list;
}

bool SftpClient::check() const {
    std::vector<std::string> arguments = {"-S", controlPath_, "-O", "check"};
    auto dest = destination();
    arguments.insert(arguments.end(), dest.begin(), dest.end());
    try {
        return ProcessRunner::run(ProcessRunner::Command(SshCommand::kExecutable, arguments)).status() == 0;
    } catch (const ProcessError&) {
        return false;
    }
}

std::string SftpClient::connect() {
    {
        std::lock_guard lock(masterMutex_);
        if (closed_) throw TransferError(kClosed);
        if (master_) throw std::logic_error("SftpClient::connect is called once per client");
    }
    ::unlink(controlPath_.c_str());  // the socket of an earlier attempt
    ProcessRunner::Command command(SshCommand::kExecutable, masterArguments());
    command.environment = env_;
    auto runner = std::make_unique<ProcessRunner>(command);
    runner->start();
    ProcessRunner* master = runner.get();
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, master->pid(), 0));
    {
        std::lock_guard lock(masterMutex_);
        master_ = std::move(runner);
        masterPidFd_ = pidFd;
    }
    // The master's error output is read while it runs, so a chatty master never blocks.
    masterDrain_ = std::thread([this, master] {
        ProcessRunner::Result ended = master->wait();
        std::lock_guard lock(masterMutex_);
        masterResult_ = std::move(ended);
    });

    const auto deadline = std::chrono::steady_clock::now() + kConnectDeadline;
    bool ready = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!masterRunning()) {
            masterDrain_.join();
            ProcessRunner::Result ended;
            {
                std::lock_guard lock(masterMutex_);
                ended = *masterResult_;
            }
            throw TransferError(explain(validUtf8(ended.errorOutput), ended.status()));
        }
        if (check()) {
            ready = true;
            break;
        }
        // Sleeps, but wakes as soon as the master ends.
        if (pidFd >= 0) {
            pollfd ended{pidFd, POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(kReadyPoll.count()));
        } else {
            std::this_thread::sleep_for(kReadyPoll);
        }
    }
    if (!ready && !check()) {
        close();
        throw TransferError("Timed out connecting to " + login_.host + ".");
    }
    for (const std::string& line : run({"pwd"}))
        if (line.starts_with(kWorkingDirectory)) return line.substr(std::strlen(kWorkingDirectory));
    return "/";
}

bool SftpClient::masterRunning() const {
    std::lock_guard lock(masterMutex_);
    if (!master_) return false;
    if (masterPidFd_ < 0) return !masterResult_.has_value();
    pollfd ended{masterPidFd_, POLLIN, 0};
    return ::poll(&ended, 1, 0) == 0;
}

pid_t SftpClient::masterPid() const {
    std::lock_guard lock(masterMutex_);
    return master_ ? master_->pid() : 0;
}

std::vector<std::string> SftpClient::run(const std::vector<std::string>& commands) {
    for (const std::string& command : commands)
        if (hasLineBreak(command)) throw StoreError("File names with line breaks aren't supported.");
    // Without a live master, sftp would log in afresh with none of our ssh options.
    if (!masterRunning()) throw TransferError(kClosed);

    ProcessRunner::Command command(kSftpExecutable, batchArguments());
    command.environment = env_;
    std::string input;
    for (const std::string& line : commands) input += line + "\n";
    command.input = input + "\n";
    // Input, output and error are served together, so a batch of any size cannot deadlock.
    ProcessRunner::Result result = ProcessRunner::run(std::move(command));
    if (result.status() != 0) {
        std::vector<std::string> lines = splitLines(validUtf8(result.errorOutput), false);
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Warning:"); });
        if (lines.empty()) throw TransferError("sftp failed (" + std::to_string(result.status()) + ")");
        throw TransferError(lines.back());
    }
    return splitLines(validUtf8(result.output), true);
}

RemoteListing SftpClient::list(const std::string& path) {
    return RemoteListing::parse(run({"cd " + q(path), "pwd", "ls -la"}), path);
}

void SftpClient::rename(const std::string& from, const std::string& to) {
    run({"rename " + q(from) + " " + q(to)});
}

void SftpClient::remove(const FileItem& item) {
    if (!item.isDir || item.isLink) {
        run({"rm " + q(item.path)});
        return;
    }
    for (const FileItem& entry : list(item.path).items) remove(entry);
    run({"rmdir " + q(item.path)});
}

void SftpClient::upload(const std::vector<std::string>& localPaths, const std::string& remoteFolder) {
    std::vector<std::string> commands;
    commands.reserve(localPaths.size());
    for (const std::string& path : localPaths) commands.push_back("put -r -p " + q(path) + " " + q(remoteFolder + "/"));
    run(commands);
}

void SftpClient::download(const std::vector<FileItem>& items, const std::string& localFolder) {
    std::vector<std::string> commands;
    commands.reserve(items.size());
    for (const FileItem& item : items) commands.push_back("get -r -p " + q(item.path) + " " + q(localFolder + "/"));
    run(commands);
}

void SftpClient::close() {
    ProcessRunner* master = nullptr;
    {
        std::lock_guard lock(masterMutex_);
        if (closed_) return;
        closed_ = true;
        master = master_.get();
    }
    // A client that never started a master owns no socket: the file may be a newer master's.
    if (!master) return;
    if (masterRunning()) {
        std::vector<std::string> arguments = {"-S", controlPath_, "-O", "exit"};
        auto dest = destination();
        arguments.insert(arguments.end(), dest.begin(), dest.end());
        try {
            ProcessRunner::run(ProcessRunner::Command(SshCommand::kExecutable, arguments));
        } catch (const ProcessError&) {
        }
        master->terminate();
    }
    if (masterDrain_.joinable()) masterDrain_.join();
    {
        std::lock_guard lock(masterMutex_);
        if (masterPidFd_ >= 0) ::close(masterPidFd_);
        masterPidFd_ = -1;
    }
    ::unlink(controlPath_.c_str());
}

std::string SftpClient::q(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string SftpClient::explain(const std::string& errorOutput, std::int32_t code) {
    return SshErrorText::explain(errorOutput, code);
}

std::vector<std::string> SftpClient::sftpEnvironment(const std::vector<std::string>& entries) {
    std::vector<std::string> list = childEnvironment(entries);
    // The first of these that is set decides the character type, as in sftp itself.
    for (const char* name : {"LC_ALL=", "LC_CTYPE=", "LANG="}) {
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const std::string& entry) { return entry.starts_with(name); });
        if (found == list.end()) continue;
        if (isUtf8Locale(found->substr(std::strlen(name)))) return list;
        break;
    }
    std::erase_if(list, [](const std::string& entry) {
        return entry.starts_with("LC_ALL=") || entry.starts_with("LC_CTYPE=");
    });
    // Built into the C library, so it is there even where no locale was generated.
    list.insert(std::upper_bound(list.begin(), list.end(), std::string("LC_CTYPE=C.UTF-8")), "LC_CTYPE=C.UTF-8");
    return list;
}

}  // namespace brivane
