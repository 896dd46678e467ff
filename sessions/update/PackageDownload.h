// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Downloads a release's package on a worker thread: streamed into a hidden temporary file beside
// its destination and hashed as it comes, checked against the size and the "sha256:" digest the
// feed announced, then renamed into place. A failed or cancelled download leaves no temporary
// file. The result is handed to the main context; destroying the object cancels the transfer
// and waits for the worker, and the callback is then not called.
#include <gio/gio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/util/GObjectPtr.h"

namespace brivane {

class PackageDownload {
public:
    struct Request {
        std::string url;
        std::optional<std::int64_t> size;
        std::optional<std::string> digest;
        std::filesystem::path destination;  // the package's final path
    };
    struct Result {
        bool ok = false;
        std::string error;  // the description of the failure
    };

    PackageDownload(Request request, std::function<void(Result)> done);
    ~PackageDownload();
    PackageDownload(const PackageDownload&) = delete;
    PackageDownload& operator=(const PackageDownload&) = delete;

    // The transfer itself, on the calling thread (the worker's body).
    static Result run(const Request& request, GCancellable* cancellable);

private:
    GObjectPtr<GCancellable> cancellable_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::jthread worker_;
};

}  // namespace brivane
