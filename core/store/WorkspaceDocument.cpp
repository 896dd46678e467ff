// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/store/WorkspaceDocument.h"

#include <algorithm>
#include <ctime>

#include "core/formats/JsonReader.h"
#include "core/formats/JsonWriter.h"
#include "core/formats/Zip.h"
#include "core/records/StoreError.h"
#include "core/store/RecordMapping.h"
#include "core/util/Utf8.h"

namespace brivane {
namespace {
using nlohmann::json;

// Top-level members this code sets itself; every other member goes into extra on read and is
// written back on save.
const char* const kReservedMembers[] = {"format", "version", "id",      "name",    "folders",
                                        "connections", "credentials", "secrets", "modified"};

bool isReserved(const std::string& key) {
    return std::any_of(std::begin(kReservedMembers), std::end(kReservedMembers),
                       [&](const char* r) { return key == r; });
}

// UTC timestamp for "modified". gmtime_r is the reentrant form, and 32 bytes hold the 20
// characters plus the terminating NUL.
std::string isoNowUtc() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

}  // namespace

std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // Lower-cases byte by byte through unsigned char so that bytes above 127 reach tolower as
    // valid values; "Work.BRVZ" gives "brvz".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string nameFromPath(const std::filesystem::path& path) { return sanitizeUtf8(path.stem().string()); }

DocPtr readWorkspaceDocument(const std::string& bytes, const std::filesystem::path& path) {
    const std::string fileName = path.filename().string();
    const std::string notWorkspace = fileName + " is not a Brivane workspace.";
    std::string documentText;
    // A package is recognised by the ZIP local-header signature in its first four bytes, whatever
    // the extension; all other bytes are parsed as plain JSON.
    if (bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04", 4) == 0) {
        auto entries = Zip::extract(bytes);
        auto it = entries.find("document.json");
        if (it == entries.end()) throw StoreError(notWorkspace);
        documentText = std::move(it->second);
    } else {
        documentText = bytes;
    }

    std::optional<json> parsed = parseJson(documentText);
    if (!parsed) throw StoreError("The data couldn't be read because it isn't in the correct format.");
    json& document = *parsed;
    if (!document.is_object()) throw StoreError(notWorkspace);
    auto format = document.find("format");
    auto id = document.find("id");
    if (format == document.end() || !format->is_string() || format->get<std::string>() != "brivane" ||
        id == document.end() || !id->is_string())
        throw StoreError(notWorkspace);

    auto state = std::make_shared<DocState>();
    state->info.id = id->get<std::string>();
    auto nameIt = document.find("name");
    // A document without a string name takes its name from the file name.
    state->info.name =
        nameIt != document.end() && nameIt->is_string() ? nameIt->get<std::string>() : nameFromPath(path);
    state->info.format = DocFormat::brivane;
    state->info.path = path.string();
    readRecords(*state, document);
    auto secrets = document.find("secrets");
    state->secrets = SecretBox::fromJson(secrets == document.end() ? nullptr : &*secrets);
    // Members not in kReservedMembers are kept so that writeWorkspaceDocument can carry them back.
    for (auto& [key, value] : document.items())
        if (!isReserved(key)) state->extra[key] = value;
    return state;
}

std::string writeWorkspaceDocument(const DocState& state, const std::filesystem::path& path) {
    // Starts from the kept members; the reserved members assigned below then replace any with the
    // same name.
    json document = state.extra.is_object() ? state.extra : json::object();
    document["format"] = "brivane";
    document["version"] = 1;
    document["id"] = state.info.id;
    document["name"] = state.info.name;
    writeRecords(state, document);
    document["secrets"] = state.secrets.toJson();
    // The timestamp is taken at each write and does not come from state.
    document["modified"] = isoNowUtc();
    std::string text = writeStoredJson(document);
    // Only a "brvz" extension, in any letter case, produces a package, with the mimetype entry
    // placed before document.json.
    if (lowerExtension(path) != "brvz") return text;
    return Zip::archive({{"mimetype", kWorkspaceMimeType, false}, {"document.json", std::move(text), true}});
}

}  // namespace brivane
