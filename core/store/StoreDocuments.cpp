// SPDX-License-Identifier: GPL-3.0-or-later
// Creating workspace files.
#include <algorithm>

#include "core/records/StoreError.h"
#include "core/store/Store.h"
#include "core/store/WorkspaceDocument.h"

namespace brivane {
namespace fs = std::filesystem;

fs::path Store::workspacePath(const fs::path& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "brvz" || ext == "brivane" || ext == "rtsz") return path;
    fs::path fixed = path;
    fixed += ".brvz";
    return fixed;
}

void Store::refuseOpenPath(const std::string& path) const {
    for (const auto& d : docs)
        if (d->info.path == path)
            throw StoreError("\u201c" + d->info.name + "\u201d is already open from that file. Close it first, or choose another name.");
}

std::string Store::createDocument(const fs::path& requested, const std::optional<std::string>& password,
                                  bool remember) {
    const fs::path path = fs::absolute(workspacePath(requested)).lexically_normal();
    refuseOpenPath(path.string());
    const std::string name = path.stem().string();

    auto state = std::make_shared<DocState>();
    if (lowerExtension(path) == "rtsz") {
        state = newForeignWorkspace(name, path);
    } else {
        state->info = Doc{newRecordId(), name, DocFormat::brivane, path.string(), false, false};
        protect(*state, password, remember);
    }
    persist(*state);

    docs.push_back(state);
    watch(state);
    openPaths.push_back(path.string());
    addRecent(path.string());
    saveState();
    return state->info.id;
}

}  // namespace brivane
