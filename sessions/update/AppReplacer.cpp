// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/update/AppReplacer.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "core/formats/JsonReader.h"
#include "core/util/GObjectPtr.h"
#include "sessions/update/FileTree.h"
#include "sessions/update/Minisign.h"
#include "sessions/update/PackageExtractor.h"
#include "sessions/update/PackageManifest.h"
#include "sessions/update/ReleaseFeed.h"
#include "sessions/update/UpdateError.h"

namespace brivane {
namespace fs = std::filesystem;
namespace {

constexpr const char* kReleaseFile = "release.json";
constexpr const char* kNotIntact = "The downloaded Brivane isn't intact (its signature doesn't verify).";
constexpr const char* kSomeoneElse = "The downloaded Brivane is signed by someone else, so it wasn't installed.";

// A small file of the package, read whole; none when it is missing, not a plain file or large.
std::optional<std::string> readSmallFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)) || fs::file_size(path, error) > 16 * 1024 * 1024 || error)
        return std::nullopt;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
    GCharPtr owned(contents);
    return std::string(contents, length);
}

struct ReleaseIdentity {
    std::optional<std::string> id;
    std::optional<std::string> version;
};

std::optional<ReleaseIdentity> readRelease(const fs::path& folder) {
    auto text = readSmallFile(folder / kReleaseFile);
    if (!text) return std::nullopt;
    auto json = parseJson(*text);
    if (!json || !json->is_object()) return std::nullopt;
    ReleaseIdentity identity;
    if (auto id = json->find("id"); id != json->end() && id->is_string()) identity.id = id->get<std::string>();
    if (auto version = json->find("version"); version != json->end() && version->is_string())
        identity.version = version->get<std::string>();
    return identity;
}

bool isUnder(const fs::path& path, const fs::path& folder) {
    auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

fs::path newUpdateFolder(const fs::path& temporaryFolder) {
    fs::path base = temporaryFolder;
    if (base.empty()) {
        std::error_code error;
        base = fs::temp_directory_path(error);
        if (error) base = "/tmp";
    }
    GCharPtr uuid(g_uuid_string_random());
    GCharPtr upper(g_ascii_strup(uuid.get(), -1));
    fs::path folder = base / ("brivane-update-" + std::string(upper.get()));
    std::error_code error;
    fs::create_directories(base, error);
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw UpdateError("Couldn't make a folder to unpack the package in (" + std::string(g_strerror(errno)) + ").");
    return folder;
}

// Removes a folder when the scope ends, however it ends.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(fs::path path) : path_(std::move(path)) {}
    ~RemovedAtEnd() { FileTree::remove(path_); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    fs::path path_;
};

}  // namespace

fs::path AppReplacer::runningInstallFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path().parent_path();
}

void AppReplacer::checkRunsFrom(const fs::path& installFolder) {
    const UpdateError refused("Brivane can't replace itself where it runs from (" + installFolder.string() + ").");
    std::error_code error;
    const fs::path real = fs::weakly_canonical(installFolder, error);
    if (error || installFolder.empty() || real == real.root_path()) throw refused;
    if (isUnder(real, "/usr")) throw refused;
    if (!fs::is_regular_file(real / "bin" / "brivane", error) || !readRelease(real)) throw refused;
    const fs::path holder = real.parent_path();
    struct statvfs volume {};
    if (::statvfs(holder.c_str(), &volume) != 0 || (volume.f_flag & ST_RDONLY)) throw refused;
    if (::access(holder.c_str(), W_OK) != 0 || ::access(real.c_str(), W_OK) != 0) throw refused;
}

void AppReplacer::checkSameSigner(const fs::path& folder, const std::string& publicKey) {
    if (publicKey.empty()) return;
    const std::optional<Minisign::PublicKey> key = Minisign::parsePublicKey(publicKey);
    if (!key) throw UpdateError(kNotIntact);
    const auto signatureText = readSmallFile(folder / PackageManifest::kSignatureName);
    const auto manifestText = readSmallFile(folder / PackageManifest::kFileName);
    const auto signature = signatureText ? Minisign::parseSignature(*signatureText) : std::nullopt;
    if (!signature || !manifestText) throw UpdateError(kNotIntact);
    if (signature->keyId != key->keyId) throw UpdateError(kSomeoneElse);
    if (!Minisign::verify(*key, *signature, *manifestText)) throw UpdateError(kNotIntact);
    const auto manifest = PackageManifest::parse(*manifestText);
    if (!manifest || !manifest->matches(folder)) throw UpdateError(kNotIntact);
}

void AppReplacer::replaceApp(const fs::path& installFolder, const fs::path& package, const std::string& version,
                             const std::string& id, const Options& options) {
    checkRunsFrom(installFolder);
    const fs::path unpacked = newUpdateFolder(options.temporaryFolder);
    RemovedAtEnd removeUnpacked(unpacked);
    PackageExtractor::extract(package, unpacked);

    const UpdateError notBrivane("The package doesn't contain Brivane " + version + ".");
    const fs::path folder = unpacked / PackageExtractor::kTopFolder;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)) || !fs::is_regular_file(folder / "bin" / "brivane", error))
        throw notBrivane;
    const std::optional<ReleaseIdentity> identity = readRelease(folder);
    if (!identity || !identity->id || (*identity->id != id && *identity->id != kLegacyId)) throw notBrivane;
    if (identity->version != version) throw notBrivane;
    checkSameSigner(folder, options.publicKey);

    const fs::path install = fs::weakly_canonical(installFolder);
    const fs::path staged = install.parent_path() / (".Brivane-" + ReleaseFeed::fileNamePart(version) + "-update");
    FileTree::remove(staged);
    FileTree::copy(folder, staged);
    FileTree::exchange(staged, install);
    FileTree::remove(staged);
}

}  // namespace brivane
