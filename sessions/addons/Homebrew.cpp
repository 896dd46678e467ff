// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/addons/Homebrew.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "core/util/HomePath.h"
#include "sessions/addons/AddOn.h"

namespace brivane {
namespace fs = std::filesystem;

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

Homebrew::Homebrew(fs::path root, fs::path home) : root_(std::move(root)), home_(std::move(home)) {}

Homebrew Homebrew::current() {
    std::string root = variable(kTestRootVariable);
    const std::string home = homeFolder();
    return Homebrew(root.empty() ? fs::path("/") : fs::path(root), home);
}

bool Homebrew::isExecutableFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

fs::path Homebrew::system(const fs::path& absolute) const { return root_ / absolute.relative_path(); }

std::optional<fs::path> Homebrew::brew() const {
    for (const fs::path& candidate : {system(fs::path(kDefaultPrefix) / "bin/brew"), home_ / ".linuxbrew/bin/brew"})
        if (isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

fs::path Homebrew::prefix() const {
    if (auto found = brew()) return found->parent_path().parent_path();
    return system(kDefaultPrefix);
}

fs::path Homebrew::folderOf(const AddOn& addOn) const { return prefix() / "opt" / addOn.formula.value_or(addOn.id); }

std::set<std::string> Homebrew::installedByBrew() const {
    std::set<std::string> ids;
    for (const AddOn& addOn : AddOn::all()) {
        if (!addOn.formula) continue;
        std::error_code error;
        if (fs::exists(folderOf(addOn), error)) ids.insert(addOn.id);
    }
    return ids;
}

fs::path Homebrew::downloads() const {
    fs::path cache = variable("HOMEBREW_CACHE");
    if (cache.empty()) {
        fs::path xdg = variable("XDG_CACHE_HOME");
        cache = (xdg.is_absolute() ? xdg : home_ / ".cache") / "Homebrew";
    }
    return cache / "downloads";
}

}  // namespace brivane
