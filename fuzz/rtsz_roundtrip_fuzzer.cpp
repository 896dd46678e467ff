// SPDX-License-Identifier: GPL-3.0-or-later
// parse → serialise → parse on any .rtsz bytes: the second reading has the same objects and
// fields (all but the spacing of attribute text, which writing normalises) and shows the same
// workspace and records (every field the mapping gives) as the first.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "core/records/StoreError.h"
#include "core/rtsz/RtszFile.h"

namespace {

using namespace brivane;

auto key(const Folder& f) { return std::tie(f.id, f.docId, f.name, f.parentId); }
auto key(const Cred& c) {
    return std::tie(c.id, c.docId, c.name, c.folderId, c.username, c.keyPath, c.description, c.favorite);
}
auto key(const Conn& c) {
    return std::tie(c.id, c.docId, c.name, c.folderId, c.proto, c.host, c.port, c.username, c.authMethod, c.keyPath,
                    c.notes, c.favorite, c.credentialId);
}

bool samePieces(const std::vector<RObject>& a, const std::vector<RObject>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].tag != b[i].tag || a[i].fields.size() != b[i].fields.size()) return false;
        for (std::size_t k = 0; k < a[i].fields.size(); ++k)
            if (a[i].fields[k].name != b[i].fields[k].name || a[i].fields[k].raw != b[i].fields[k].raw) return false;
    }
    return true;
}

template <typename Record> bool same(const std::vector<Record>& a, const std::vector<Record>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (key(a[i]) != key(b[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RtszFile first;
    try {
        first = RtszFile::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const StoreError&) {
        return 0;
    }
    const RtszFile second = RtszFile::parse(first.serialize());
    if (!samePieces(first.objects, second.objects) || first.prolog != second.prolog || first.bom != second.bom ||
        first.rootTag != second.rootTag || first.trailing != second.trailing)
        std::abort();
    const RtszModel a = first.model(), b = second.model();
    if (a.docId != b.docId || a.name != b.name || !same(a.folders, b.folders) || !same(a.connections, b.connections) ||
        !same(a.credentials, b.credentials))
        std::abort();
    return 0;
}
