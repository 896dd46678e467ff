// SPDX-License-Identifier: GPL-3.0-or-later
// The SFTP listing reader on any output: lines split at line feeds, read as the batch's output
// and as long-listing lines alone. Every row names one path of the folder listed, no row is "."
// or "..", a sound listing names each path once, and every name shows as valid UTF-8.
#include <glib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sessions/sftp/PathText.h"
#include "sessions/sftp/RemoteListing.h"
#include "sessions/sftp/RemoteName.h"
#include "sessions/sftp/VisibleName.h"

namespace {

// `confirmed`: names checked against the names-only listing, so a repeated path is reported.
void check(const brivane::RemoteListing& listing, bool confirmed) {
    std::set<std::string> paths;
    for (const brivane::FileItem& item : listing.items) {
        if (item.name == "." || item.name == ".." || item.path != brivane::joinPath(listing.path, item.name))
            std::abort();
        if (!paths.insert(item.path).second && confirmed && listing.damage.empty()) std::abort();
        const std::string shown = brivane::VisibleName::textOf(item.name);
        if (!g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) std::abort();
        brivane::RemoteName::refusal(item.path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t feed; (feed = bytes.find('\n', start)) != std::string::npos; start = feed + 1)
        lines.push_back(bytes.substr(start, feed - start));
    lines.push_back(bytes.substr(start));
    // A fixed clock, so a finding reproduces.
    const std::chrono::system_clock::time_point now{std::chrono::seconds(1718000000)};
    check(brivane::RemoteListing::parse(lines, "/srv", "m1", now), true);
    check(brivane::RemoteListing::parseLongLines(lines, "/srv", now), false);
    return 0;
}
