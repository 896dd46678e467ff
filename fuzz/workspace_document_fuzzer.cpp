// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace file reader on any bytes (plain or packaged): a document it reads is written
// (both forms) and reads back with the same records and kept members.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/records/StoreError.h"
#include "core/store/WorkspaceDocument.h"

namespace {

bool sameContent(const brivane::DocState& a, const brivane::DocState& b) {
    auto ids = [](const auto& list) {
        std::vector<std::string> out;
        for (const auto& r : list) out.push_back(r.id);
        return out;
    };
    return a.info.id == b.info.id && a.info.name == b.info.name && ids(a.folders) == ids(b.folders) &&
           ids(a.connections) == ids(b.connections) && ids(a.credentials) == ids(b.credentials) &&
           a.extra == b.extra && a.secrets.toJson() == b.secrets.toJson();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivane;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    DocPtr state;
    try {
        state = readWorkspaceDocument(bytes, "fuzz.brvz");
    } catch (const StoreError&) {
        return 0;
    }
    for (const char* name : {"again.brivane", "again.brvz"}) {
        const DocPtr again = readWorkspaceDocument(writeWorkspaceDocument(*state, name), name);
        if (!sameContent(*state, *again)) std::abort();
    }
    return 0;
}
