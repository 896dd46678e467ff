// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Unpacks an update package (a .tar.gz whose every entry lies in its top folder "Brivane/") into
// a folder, without trusting it: absolute names, ".." parts, names outside "Brivane/", links that
// leave it, and anything but files, folders and links are refused; set-id bits are dropped.
// Nothing in it is run.
#include <filesystem>

namespace brivane {

class PackageExtractor {
public:
    static constexpr const char* kTopFolder = "Brivane";

    // Unpacks `package` into the existing folder `destination`. Throws UpdateError; what was
    // unpacked so far stays for the caller to remove.
    static void extract(const std::filesystem::path& package, const std::filesystem::path& destination);
};

}  // namespace brivane
