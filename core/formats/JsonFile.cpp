// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/JsonFile.h"

#include "core/formats/JsonReader.h"
#include "core/records/StoreError.h"
#include "core/util/ReadFileBytes.h"

namespace brivane {

// Parses with parseJson's depth limit. Text that fails to parse, or has a scalar at the top, gets
// the generic format message. An array gets a message naming fileName. Only an object is returned.
nlohmann::json jsonObjectFromText(std::string_view text, const std::string& fileName) {
    std::optional<nlohmann::json> value = parseJson(text);
    if (!value || !(value->is_object() || value->is_array()))
        throw StoreError("The data couldn't be read because it isn't in the correct format.");
    if (!value->is_object()) throw StoreError(fileName + " is not valid JSON.");
    return std::move(*value);
}

// The file's name, not its full path, goes into the message.
nlohmann::json readJsonFile(const std::filesystem::path& path) {
    return jsonObjectFromText(readFileBytes(path), path.filename().string());
}

}  // namespace brivane
