// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/update/PackageExtractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sessions/update/UpdateError.h"

namespace brivane {
namespace fs = std::filesystem;
namespace {

struct ReadFree {
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const noexcept { archive_write_free(a); }
};

[[noreturn]] void refuse(const std::string& reason) {
    throw UpdateError("The package couldn't be unpacked (" + reason + ").");
}

const std::string kDamaged = "it is damaged or not a .tar.gz archive";
const std::string kOutside = "it holds a file outside its folder";
const std::string kLeavingLink = "it holds a link that leaves its folder";
const std::string kSpecial = "it holds a file that is neither a plain file, a folder nor a link";

std::vector<std::string> parts(std::string_view path) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        result.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// The entry's name inside the package, without "./" parts and trailing slashes; none when it is
// absolute, has a ".." part or does not lie in the top folder. An empty name is the archive's
// own top (".").
std::optional<std::string> innerName(const char* name) {
    if (!name || !*name || name[0] == '/') return std::nullopt;
    std::string clean;
    for (const std::string& part : parts(name)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        if (!clean.empty()) clean += '/';
        clean += part;
    }
    if (clean.empty()) return clean;
    if (clean != PackageExtractor::kTopFolder && clean.rfind(std::string(PackageExtractor::kTopFolder) + "/", 0) != 0)
        return std::nullopt;
    return clean;
}

// Whether a link at `name` to `target` stays inside the top folder, reading the target as text.
bool linkStaysInside(const std::string& name, const char* target) {
    if (!target || !*target || target[0] == '/') return false;
    std::vector<std::string> place = parts(name);
    place.pop_back();  // the link's own folder
    for (const std::string& part : parts(target)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (place.size() <= 1) return false;  // the top folder can't be left
            place.pop_back();
        } else {
            place.push_back(part);
        }
    }
    return !place.empty();
}

bool isInside(const fs::path& path, const fs::path& folder) {
    auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// After unpacking: every link, resolved through the links it meets on disk, ends in the top folder.
void checkLinks(const fs::path& destination) {
    std::error_code error;
    const fs::path top = fs::canonical(destination / PackageExtractor::kTopFolder, error);
    if (error) return;  // no top folder: the installer says the package doesn't contain Brivane
    for (fs::recursive_directory_iterator it(destination, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_symlink(error)) continue;
        const fs::path resolved = fs::weakly_canonical(it->path(), error);
        if (error || !isInside(resolved, top)) refuse(kLeavingLink);
    }
    if (error) refuse(std::strerror(error.value()));
}

}  // namespace

void PackageExtractor::extract(const fs::path& package, const fs::path& destination) {
    std::unique_ptr<archive, ReadFree> in(archive_read_new());
    std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
    if (!in || !out) refuse(std::strerror(ENOMEM));
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    if (archive_read_open_filename(in.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK) refuse(kDamaged);

    const fs::path root = fs::absolute(destination);
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(in.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) refuse(kDamaged);

        const std::optional<std::string> name = innerName(archive_entry_pathname(entry));
        if (!name) refuse(kOutside);
        if (name->empty()) continue;
        const mode_t type = archive_entry_filetype(entry);
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const std::optional<std::string> target = innerName(hardlink);
            if (!target || target->empty()) refuse(kOutside);
            archive_entry_set_hardlink(entry, (root / *target).c_str());
        } else if (type == AE_IFLNK) {
            if (!linkStaysInside(*name, archive_entry_symlink(entry))) refuse(kLeavingLink);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            refuse(kSpecial);
        }
        archive_entry_set_pathname(entry, (root / *name).c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) refuse(std::strerror(archive_errno(out.get())));
        if (archive_entry_size(entry) > 0 && type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(in.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF) break;
                if (read < ARCHIVE_WARN) refuse(kDamaged);
                if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
                    refuse(std::strerror(archive_errno(out.get())));
            }
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) refuse(std::strerror(archive_errno(out.get())));
    }
    if (archive_write_close(out.get()) < ARCHIVE_WARN) refuse(std::strerror(archive_errno(out.get())));
    checkLinks(root);
}

}  // namespace brivane
