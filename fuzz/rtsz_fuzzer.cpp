// SPDX-License-Identifier: GPL-3.0-or-later
// The .rtsz reader on any bytes: StoreError or a file whose mapping, field decoding and
// unchanged save all run; applying the mapped records changes no record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/records/StoreError.h"
#include "core/rtsz/RtszFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RtszFile::isRtsz(bytes);
    RtszFile file;
    try {
        file = RtszFile::parse(bytes);
    } catch (const StoreError&) {
        return 0;
    }
    for (const auto& o : file.objects)
        for (const auto& f : o.fields)
            if (f.raw) RtszFile::decode(*f.raw);
    const RtszModel before = file.model();
    file.apply(before.folders, before.connections, before.credentials);
    const RtszModel after = RtszFile::parse(file.serialize()).model();
    if (after.docId != before.docId || after.connections.size() != before.connections.size() ||
        after.credentials.size() != before.credentials.size())
        std::abort();
    return 0;
}
