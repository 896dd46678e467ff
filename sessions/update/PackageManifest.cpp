// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/update/PackageManifest.h"

#include "sessions/update/Sha256.h"

namespace brivane {
namespace fs = std::filesystem;
namespace {

bool isHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool isPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    for (char c : path)
        if (c == '\0' || c == '\n' || c == '\r' || c == '\\') return false;
    return true;
}

}  // namespace

std::optional<PackageManifest> PackageManifest::parse(std::string_view text) {
    PackageManifest manifest;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // every line ends with a line feed
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.size() < 67 || line.substr(64, 2) != "  ") return std::nullopt;
        const std::string_view digest = line.substr(0, 64);
        const std::string_view path = line.substr(66);
        if (!isHexDigest(digest) || !isPlainRelativePath(path)) return std::nullopt;
        if (path == kFileName || path == kSignatureName) return std::nullopt;
        if (!manifest.digests_.emplace(std::string(path), std::string(digest)).second) return std::nullopt;
    }
    return manifest;
}

bool PackageManifest::matches(const fs::path& folder) const {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    if (error) return false;
    for (; it != end; it.increment(error)) {
        if (error) return false;
        const fs::file_status status = it->symlink_status(error);
        if (error) return false;
        if (fs::is_directory(status)) continue;
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (relative == kFileName || relative == kSignatureName) continue;
        if (!digests_.count(relative)) return false;
    }
    if (error) return false;
    for (const auto& [path, digest] : digests_) {
        const fs::path file = folder / path;
        if (!fs::is_regular_file(file, error)) return false;
        if (Sha256::ofFile(file) != digest) return false;
    }
    return true;
}

}  // namespace brivane
