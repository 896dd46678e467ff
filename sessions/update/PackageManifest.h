// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "MANIFEST" of an update package: one line per file, its SHA-256 in lower-case hex, two
// blanks and its path inside the package folder ("<hex>  bin/brivane"), as sha256sum writes it.
// "MANIFEST" and "MANIFEST.minisig" themselves are not listed.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

class PackageManifest {
public:
    static constexpr const char* kFileName = "MANIFEST";
    static constexpr const char* kSignatureName = "MANIFEST.minisig";

    // None when a line is malformed, a path is absolute, has "." or ".." parts, or comes twice.
    static std::optional<PackageManifest> parse(std::string_view text);

    // Whether the folder holds exactly the listed files with their digests: every listed path is
    // a file (a link is followed) of that digest, and every file or link is listed.
    bool matches(const std::filesystem::path& folder) const;

    const std::map<std::string, std::string>& digests() const { return digests_; }

private:
    std::map<std::string, std::string> digests_;  // path → hex
};

}  // namespace brivane
