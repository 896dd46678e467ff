// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an updater is built with: the running version and the release repository (either empty:
// a development build that never checks), the release host, the key that signs packages (empty:
// an unsigned build) and the places it works in. `fromBuild()` gives the compiled-in values; in
// test runs only, BRIVANE_TEST_RELEASES_API, BRIVANE_TEST_RELEASES_REPO and BRIVANE_TEST_VERSION
// stand in for the host, the repository and the version.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace brivane {

struct UpdaterConfig {
    std::string current;    // the running version
    std::string repo;       // owner/name
    std::string apiBase;    // the release host's REST API
    std::string webBase;    // the release host's web origin
    std::string publicKey;  // minisign, base64
    std::string arch;       // in the package's name
    std::string id;         // in the package's "release.json"
    // The running copy's folder (holding bin/brivane).
    std::filesystem::path installFolder;
    // Where packages are saved; absent: the user's download folder.
    std::optional<std::filesystem::path> downloads;
    // Where packages are unpacked; empty: the temporary folder.
    std::filesystem::path temporaryFolder;
    // A test run (AppLock::testMode) never checks at start-up.
    bool testMode = false;
    std::chrono::milliseconds launchDelay{3000};

    static UpdaterConfig fromBuild();
    // The user's download folder (XDG), else ~/Downloads.
    static std::filesystem::path userDownloads();
};

}  // namespace brivane
