// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/sftp/FileTransferModel.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/records/Uuid.h"
#include "core/util/CurlyQuoted.h"
#include "core/util/HomePath.h"
#include "core/util/GObjectPtr.h"
#include "core/util/RunOnMain.h"
#include "sessions/sftp/LocalFs.h"
#include "sessions/sftp/PathText.h"
#include "sessions/sftp/TransferError.h"
#include "sessions/ssh/SshCommand.h"

namespace brivane {
namespace {

const char* const kEllipsis = "\u2026";

std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace

FileTransferModel::Desktop FileTransferModel::Desktop::gio() {
    Desktop desktop;
    desktop.open = [](const std::string& path) {
        GError* raw = nullptr;
        GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
        if (uri) g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw);
        GErrorPtr error(raw);
        if (error)
            throw TransferError(sentence("Can't open " + curlyQuoted(lastPathComponent(path)) + ": " + error->message));
    };
    desktop.trash = [](const std::string& path) {
        auto file = adopt(g_file_new_for_path(path.c_str()));
        GError* raw = nullptr;
        g_file_trash(file.get(), nullptr, &raw);
        GErrorPtr error(raw);
        if (error)
            throw TransferError(
                sentence("Can't move " + curlyQuoted(lastPathComponent(path)) + " to the Trash: " + error->message));
    };
    return desktop;
}

FileTransferModel::FileTransferModel(std::string tabId, const Conn& conn, Conn login, const AskpassServer& server,
                                     Desktop desktop)
    : tabId_(std::move(tabId)),
      connId_(conn.id),
      title_(login.username.empty() ? login.host : login.username + "@" + login.host),
      login_(std::move(login)),
      server_(server),
      token_(newRecordId()),
      desktop_(std::move(desktop)) {
    local_.home = homeFolder();
    cdLocal(local_.home);
}

FileTransferModel::~FileTransferModel() {
    // The client is closed on the worker, after whatever is queued there.
    if (client_) work_.post([client = std::move(client_)] { client->close(); });
}

void FileTransferModel::setFocused(Side side) {
    if (focused_ == side) return;
    focused_ = side;
    emit(Change::focused);
}

void FileTransferModel::setShowHidden(bool show) {
    if (showHidden_ == show) return;
    showHidden_ = show;
    emit(Change::showHidden);
}

void FileTransferModel::setSelection(Side side, std::set<std::string> paths) {
    Pane& pane = paneOf(side);
    if (pane.selection == paths) return;
    pane.selection = std::move(paths);
    emit(side == Side::local ? Change::local : Change::remote);
}

void FileTransferModel::setBusy(std::optional<std::string> text) {
    if (busy_ == text) return;
    busy_ = std::move(text);
    emit(Change::busy);
}

void FileTransferModel::connect() {
    status_ = Status::connecting();
    emit(Change::status);
    // The earlier attempt's master goes first: the new one uses the same socket path.
    if (client_) work_.post([old = std::move(client_)] { old->close(); });
    const std::uint64_t attempt = ++attempt_;
    try {
        client_ = std::make_shared<SftpClient>(login_, server_, token_);
    } catch (const std::exception& error) {  // no private folder for the control socket
        status_ = Status::failed(error.what());
        emit(Change::status);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    work_.post([this, client = client_, attempt, alive] {
        std::optional<std::string> home;
        std::string failure;
        try {
            home = client->connect();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        runOnMain([this, attempt, alive, home, failure] {
            if (alive.expired() || attempt != attempt_) return;
            if (!home) {
                status_ = Status::failed(failure);
                emit(Change::status);
                return;
            }
            remote_.home = *home;
            status_ = Status::connected();
            emit(Change::status);
            cdRemote(login_.sftpPath.empty() ? *home : login_.sftpPath);
        });
    });
}

void FileTransferModel::close() {
    if (!client_) return;
    ++attempt_;
    work_.post([client = std::move(client_)] { client->close(); });
}

void FileTransferModel::cdLocal(const std::string& path) { listLocal(SshCommand::expandTilde(path), false); }

void FileTransferModel::cdRemote(const std::string& path) { listRemote(path, false); }

void FileTransferModel::listLocal(const std::string& path, bool keepError) {
    try {
        std::vector<FileItem> items = LocalFs::list(path);
        local_.items = std::move(items);
        local_.path = path;
        if (!keepError) local_.error.reset();
        local_.selection.clear();
    } catch (const std::exception& error) {
        local_.error = error.what();
    }
    emit(Change::local);
}

void FileTransferModel::listRemote(const std::string& path, bool keepError) {
    if (!client_ || status_ != Status::connected()) return;
    std::weak_ptr<bool> alive = alive_;
    work_.post([this, client = client_, attempt = attempt_, alive, path, keepError] {
        std::optional<RemoteListing> listing;
        std::string failure;
        try {
            listing = client->list(path);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        runOnMain([this, attempt, alive, listing = std::move(listing), failure, keepError]() mutable {
            if (alive.expired() || attempt != attempt_) return;
            if (listing) {
                remote_.path = listing->path;
                remote_.items = std::move(listing->items);
                if (!keepError) remote_.error.reset();
                remote_.selection.clear();
            } else {
                remote_.error = failure;
            }
            emit(Change::remote);
        });
    });
}

void FileTransferModel::refresh(Side side) {
    if (side == Side::local)
        cdLocal(local_.path);
    else
        cdRemote(remote_.path);
}

void FileTransferModel::up(Side side) {
    std::string parent = parentPath(pane(side).path);
    if (parent.empty()) parent = "/";
    if (side == Side::local)
        cdLocal(parent);
    else
        cdRemote(parent);
}

void FileTransferModel::open(Side side, const FileItem& item) {
    if (item.isDir) {
        if (side == Side::local)
            cdLocal(item.path);
        else
            cdRemote(item.path);
        return;
    }
    if (side == Side::remote) return;
    try {
        desktop_.open(item.path);
    } catch (const std::exception& error) {
        local_.error = error.what();
        emit(Change::local);
    }
}

std::vector<FileItem> FileTransferModel::selected(Side side) const {
    const Pane& p = pane(side);
    std::vector<FileItem> items;
    for (const FileItem& item : p.items)
        if (p.selection.contains(item.path)) items.push_back(item);
    return items;
}

void FileTransferModel::remoteJob(std::string busyText, std::vector<Side> relist,
                                  std::function<void(SftpClient&)> work) {
    if (!client_ || status_ != Status::connected()) return;
    setBusy(std::move(busyText));
    std::weak_ptr<bool> alive = alive_;
    work_.post([this, client = client_, attempt = attempt_, alive, relist = std::move(relist),
                work = std::move(work)] {
        std::optional<std::string> failure;
        try {
            work(*client);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        const bool masterRunning = client->masterRunning();
        runOnMain([this, attempt, alive, relist, failure, masterRunning] {
            if (alive.expired()) return;
            setBusy(std::nullopt);
            if (attempt != attempt_) return;
            if (!masterRunning) {
                status_ = Status::failed("The connection was closed.");
                emit(Change::status);
                return;
            }
            if (failure) {
                remote_.error = *failure;
                emit(Change::remote);
            }
            for (Side side : relist) {
                if (side == Side::remote)
                    listRemote(remote_.path, failure.has_value());
                else
                    listLocal(local_.path, false);
            }
        });
    });
}

void FileTransferModel::localDone(bool failed) { listLocal(local_.path, failed); }

void FileTransferModel::mkdir(Side side, const std::string& name) {
    const std::string target = joinPath(pane(side).path, name);
    if (side == Side::remote) {
        remoteJob("Creating " + name + kEllipsis, {Side::remote},
                  [target](SftpClient& client) { client.run({"mkdir " + SftpClient::q(target)}); });
        return;
    }
    bool failed = ::mkdir(target.c_str(), 0777) != 0;
    if (failed) local_.error = "Can't create the folder " + curlyQuoted(name) + ": " + systemReason(errno) + ".";
    localDone(failed);
}

void FileTransferModel::rename(Side side, const FileItem& item, const std::string& to) {
    const std::string target = joinPath(parentPath(item.path), to);
    if (side == Side::remote) {
        remoteJob(std::string("Renaming") + kEllipsis, {Side::remote},
                  [from = item.path, target](SftpClient& client) { client.rename(from, target); });
        return;
    }
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        local_.error = curlyQuoted(to) + " already exists.";
        emit(Change::local);
        return;
    }
    bool failed = ::rename(item.path.c_str(), target.c_str()) != 0;
    if (failed)
        local_.error = "Can't rename " + curlyQuoted(item.name) + " to " + curlyQuoted(to) + ": " +
                       systemReason(errno) + ".";
    localDone(failed);
}

void FileTransferModel::deleteItems(Side side, const std::vector<FileItem>& items) {
    if (side == Side::remote) {
        const std::size_t count = items.size();
        remoteJob("Deleting " + std::to_string(count) + " item" + (count == 1 ? "" : "s") + kEllipsis,
                  {Side::remote}, [items](SftpClient& client) {
                      for (const FileItem& item : items) client.remove(item);
                  });
        return;
    }
    bool failed = false;
    for (const FileItem& item : items) {
        try {
            desktop_.trash(item.path);
        } catch (const std::exception& error) {
            local_.error = error.what();
            failed = true;
        }
    }
    localDone(failed);
}

void FileTransferModel::upload(const std::vector<std::string>& localPaths, const std::optional<std::string>& to) {
    if (localPaths.empty()) return;
    const std::string folder = to.value_or(remote_.path);
    const std::string what =
        localPaths.size() == 1 ? lastPathComponent(localPaths.front()) : std::to_string(localPaths.size()) + " items";
    remoteJob("Uploading " + what + kEllipsis, {Side::remote},
              [localPaths, folder](SftpClient& client) { client.upload(localPaths, folder); });
}

void FileTransferModel::download(const std::vector<FileItem>& items, const std::optional<std::string>& to) {
    if (items.empty()) return;
    const std::string folder = to.value_or(local_.path);
    const std::string what = items.size() == 1 ? items.front().name : std::to_string(items.size()) + " items";
    remoteJob("Downloading " + what + kEllipsis, {Side::local},
              [items, folder](SftpClient& client) { client.download(items, folder); });
}

void FileTransferModel::copySelection() {
    if (focused_ == Side::remote) {
        download(selected(Side::remote), local_.path);
        return;
    }
    std::vector<std::string> paths;
    for (const FileItem& item : selected(Side::local)) paths.push_back(item.path);
    upload(paths, remote_.path);
}

}  // namespace brivane
