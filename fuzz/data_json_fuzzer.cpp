// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in workspace's reader ("data.json") on any bytes: what it reads is written in the
// stored form, and that reads back to the same records and members.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/formats/JsonFile.h"
#include "core/formats/JsonWriter.h"
#include "core/records/StoreError.h"
#include "core/store/RecordMapping.h"

namespace {

brivane::DocState read(const std::string& text, nlohmann::json& data) {
    data = brivane::jsonObjectFromText(text, "data.json");
    brivane::DocState state;
    state.info.id = brivane::kLocalDocId;
    brivane::readRecords(state, data);
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivane;
    nlohmann::json first;
    DocState state;
    try {
        state = read(std::string(reinterpret_cast<const char*>(data), size), first);
    } catch (const StoreError&) {
        return 0;
    }
    nlohmann::json written = first;
    writeRecords(state, written);
    // Reading takes the records out of the object it reads: compare a parse of its own.
    const std::string text = writeStoredJson(written);
    nlohmann::json second;
    const DocState again = read(text, second);
    if (jsonObjectFromText(text, "data.json") != written || again.connections.size() != state.connections.size() ||
        again.credentials.size() != state.credentials.size() || again.folders.size() != state.folders.size())
        std::abort();
    return 0;
}
