// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fetches one module archive with an HTTP GET on the main context, reading the body as a
// stream and reporting progress on the way. A response other than 200 ends it before the body
// is read. Cancelling the given GCancellable ends it as cancelled.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brivane {

class ModuleDownload {
public:
    struct Outcome {
        std::string body;                   // complete only when nothing below is set
        int status = 0;                     // the HTTP status; 0 when no response came
        std::optional<std::string> failure; // the network's own sentence (offline, refused, …)
        bool cancelled = false;
    };
    // received, expected (0 when the response announced no length).
    using Progress = std::function<void(std::uint64_t, std::uint64_t)>;
    using Done = std::function<void(Outcome)>;

    // Starts at once; `done` runs exactly once, on a later turn of the main loop. False, with
    // nothing started, when `url` is no HTTP address.
    static bool start(const std::string& url, GCancellable* cancellable, Progress progress, Done done);
};

}  // namespace brivane
