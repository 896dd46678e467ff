// SPDX-License-Identifier: GPL-3.0-or-later
// The ZIP reader on any bytes: StoreError or entries; what it reads, written again, reads back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/formats/Zip.h"
#include "core/records/StoreError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using brivane::Zip;
    std::map<std::string, std::string> entries;
    try {
        entries = Zip::extract(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const brivane::StoreError&) {
        return 0;
    }
    std::vector<Zip::Entry> again;
    for (const auto& [name, bytes] : entries) again.push_back({name, bytes, true});
    if (Zip::extract(Zip::archive(again)) != entries) std::abort();
    return 0;
}
