// SPDX-License-Identifier: GPL-3.0-or-later
// The static file operations of Store, kept for its callers; they live below the store so the
// vault and the settings use them without including it.
#include "core/formats/JsonFile.h"
#include "core/store/Store.h"
#include "core/util/AtomicWrite.h"
#include "core/util/FileMtime.h"
#include "core/util/SupportDir.h"

namespace brivane {
namespace fs = std::filesystem;

fs::path Store::supportDir() { return brivane::supportDir(); }

void Store::setSupportDir(const fs::path& folder) { brivane::setSupportDir(folder); }

void Store::writeAtomic(const std::string& data, const fs::path& destination, mode_t mode) {
    brivane::writeAtomic(data, destination, mode);
}

nlohmann::json Store::readJSON(const fs::path& path) { return readJsonFile(path); }

std::optional<Store::Clock::time_point> Store::mtime(const fs::path& path) { return fileMtime(path); }

}  // namespace brivane
