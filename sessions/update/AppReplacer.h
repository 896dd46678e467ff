// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replaces an installed copy of Brivane (a folder holding "bin/brivane" and "release.json") with
// the one inside an update package, after checking that the package holds Brivane in the
// announced version, intact and signed by the same key as the running copy. Blocks its thread:
// never on the main thread.
#include <filesystem>
#include <string>

namespace brivane {

class AppReplacer {
public:
    // The identifier earlier builds carried in their "release.json"; accepted beside ours.
    static constexpr const char* kLegacyId = "io.brivane.Brivane";

    struct Options {
        // The running copy's minisign public key; empty: an unsigned build, which checks no
        // signature.
        std::string publicKey;
        // Where the package is unpacked ("brivane-update-<UUID>" inside); empty: $TMPDIR or /tmp.
        std::filesystem::path temporaryFolder;
    };

    // Unpacks `package`, checks it, stages a copy beside `installFolder` as
    // ".Brivane-<version>-update" and swaps it in; the old copy is removed. Throws UpdateError.
    static void replaceApp(const std::filesystem::path& installFolder, const std::filesystem::path& package,
                           const std::string& version, const std::string& id, const Options& options);

    // Refuses a copy that can't be replaced in place: under /usr (the package manager's), on a
    // read-only mount, in a folder we may not write, or not laid out as our package.
    static void checkRunsFrom(const std::filesystem::path& installFolder);

    // The package folder is intact (its manifest's signature verifies and every file matches it)
    // and signed by `publicKey`'s owner. An empty key checks nothing.
    static void checkSameSigner(const std::filesystem::path& folder, const std::string& publicKey);

    // The folder of the running copy: the one holding the "bin" folder of /proc/self/exe.
    static std::filesystem::path runningInstallFolder();
};

}  // namespace brivane
