// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/store/RecordMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivane {
namespace {
using nlohmann::json;

// Only strings count; a member of another type reads as absent and the caller's default applies.
std::optional<std::string> text(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Only JSON booleans count: 1 or "true" read as absent.
std::optional<bool> flag(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// A whole number within 64 bits; anything else counts as absent.
std::optional<std::int64_t> integer(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    // Examples: 8080.0 gives 8080, 22.5 is absent, an unsigned 2^63 is absent, and the text "22"
    // is absent.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        // 2^63 itself is the first double past the range.
        const double d = it->get<double>();
        // -2^63 is exact and allowed; NaN and infinities fail isfinite.
        if (std::isfinite(d) && d == std::floor(d) && d >= -0x1p63 && d < 0x1p63) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Absent becomes JSON null, so members such as parentId and folderId are always written, holding
// null when unset.
json optionalText(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// When not present, the value is ignored and any member the old object had is removed.
void setOrRemove(json& o, const char* key, bool present, json value) {
    if (present)
        o[key] = std::move(value);
    else
        o.erase(key);
}

// A record with the file's id: a blank one copied, so that no fresh id is made only to be
// replaced (making one draws random bytes, which costs more than reading the whole record).
template <typename Record> Record withId(std::string id) {
    // One blank per record type, built on the first call. Its id is overwritten at once, so every
    // record read shares the cost of a single fresh id.
    static const Record blank;
    Record record = blank;
    record.id = std::move(id);
    return record;
}

// Starting from the old object keeps members the writers below do not know. A missing or
// non-object old value starts empty.
json startFrom(const json* old) { return old && old->is_object() ? *old : json::object(); }

}  // namespace

// Only a text id is required. A non-string name becomes "Folder" and a non-string parentId reads
// as absent.
std::optional<Folder> folderFromJson(const json& o, const std::string& docId) {
    if (!o.is_object()) return std::nullopt;
    auto id = text(o, "id");
    if (!id) return std::nullopt;
    Folder f = withId<Folder>(std::move(*id));
    f.docId = docId;
    f.name = text(o, "name").value_or("Folder");
    f.parentId = text(o, "parentId");
    return f;
}

std::optional<Conn> connFromJson(const json& o, const std::string& docId) {
    if (!o.is_object()) return std::nullopt;
    auto id = text(o, "id");
    if (!id) return std::nullopt;
    auto protoName = text(o, "protocol");
    auto proto = protoName ? enumFromName<Proto>(*protoName) : std::nullopt;
    // An unknown or missing protocol makes the element unreadable, so readList keeps it as it
    // stood instead of guessing a record.
    if (!proto) return std::nullopt;
    Conn c = withId<Conn>(std::move(*id));
    c.docId = docId;
    c.name = text(o, "name").value_or("");
    c.folderId = text(o, "folderId");
    c.proto = *proto;
    c.host = text(o, "host").value_or("");
    // A missing, fractional or out-of-range port falls back to the protocol's default.
    c.port = integer(o, "port").value_or(defaultPort(*proto));
    c.username = text(o, "username").value_or("");
    auto auth = text(o, "authMethod");
    auto method = auth ? enumFromName<AuthMethod>(*auth) : std::nullopt;
    // A missing or unknown method gives key for SSH-like protocols and password for the rest.
    c.authMethod = method.value_or(isSshLike(*proto) ? AuthMethod::key : AuthMethod::password);
    c.keyPath = text(o, "keyPath");
    c.domain = text(o, "domain").value_or("");
    auto rdp = text(o, "rdpClient");
    c.rdpClient = rdp ? enumFromName<RdpClient>(*rdp).value_or(RdpClient::embedded) : RdpClient::embedded;
    c.rdpFullscreen = flag(o, "rdpFullscreen").value_or(false);
    // Only the exact text "screensharing" selects it; any other value, or none, gives embedded.
    c.vncClient = text(o, "vncClient") == std::optional<std::string>("screensharing") ? VncClient::screensharing
                                                                                     : VncClient::embedded;
    c.vncViewOnly = flag(o, "vncViewOnly").value_or(false);
    c.sftpPath = text(o, "sftpPath").value_or("");
    c.notes = text(o, "notes").value_or("");
    c.favorite = flag(o, "favorite").value_or(false);
    c.credentialId = text(o, "credentialId");
    c.usernameOverride = text(o, "usernameOverride").value_or("");
    return c;
}

std::optional<Cred> credFromJson(const json& o, const std::string& docId) {
    if (!o.is_object()) return std::nullopt;
    auto id = text(o, "id");
    if (!id) return std::nullopt;
    Cred c = withId<Cred>(std::move(*id));
    c.docId = docId;
    c.name = text(o, "name").value_or("Credential");
    c.folderId = text(o, "folderId");
    c.username = text(o, "username").value_or("");
    c.keyPath = text(o, "keyPath");
    c.description = text(o, "description").value_or("");
    c.notes = text(o, "notes").value_or("");
    c.favorite = flag(o, "favorite").value_or(false);
    return c;
}

// docId is removed because reading sets it from the document rather than from the member.
json folderToJson(const Folder& f, const json* old) {
    json o = startFrom(old);
    o["id"] = f.id;
    o["name"] = f.name;
    o["parentId"] = optionalText(f.parentId);
    o.erase("docId");
    return o;
}

json connToJson(const Conn& c, const json* old) {
    json o = startFrom(old);
    o["id"] = c.id;
    o["name"] = c.name;
    o["folderId"] = optionalText(c.folderId);
    o["protocol"] = std::string(name(c.proto));
    o["host"] = c.host;
    o["port"] = c.port;
    o["username"] = c.username;
    o["authMethod"] = std::string(name(c.authMethod));
    // An absent key path removes the member, while an empty one is written as "". This keeps the
    // two cases apart on the next read.
    setOrRemove(o, "keyPath", c.keyPath.has_value(), c.keyPath.value_or(""));
    setOrRemove(o, "domain", !c.domain.empty(), c.domain);
    o["rdpClient"] = std::string(name(c.rdpClient));
    o["rdpFullscreen"] = c.rdpFullscreen;
    o["vncClient"] = std::string(name(c.vncClient));
    o["vncViewOnly"] = c.vncViewOnly;
    setOrRemove(o, "sftpPath", !c.sftpPath.empty(), c.sftpPath);
    o["notes"] = c.notes;
    // Written only when true, so false removes the member from the old object.
    setOrRemove(o, "favorite", c.favorite, true);
    setOrRemove(o, "credentialId", c.credentialId.has_value(), c.credentialId.value_or(""));
    setOrRemove(o, "usernameOverride", !c.usernameOverride.empty(), c.usernameOverride);
    // These members are dropped from the old JSON on every write, so they never pass through from
    // the file.
    for (const char* key : {"docId", "hasPassword", "hasPassphrase"}) o.erase(key);
    return o;
}

json credToJson(const Cred& c, const json* old) {
    json o = startFrom(old);
    o["id"] = c.id;
    o["name"] = c.name;
    o["folderId"] = optionalText(c.folderId);
    o["username"] = c.username;
    setOrRemove(o, "keyPath", c.keyPath.has_value(), c.keyPath.value_or(""));
    setOrRemove(o, "description", !c.description.empty(), c.description);
    setOrRemove(o, "notes", !c.notes.empty(), c.notes);
    setOrRemove(o, "favorite", c.favorite, true);
    for (const char* key : {"docId", "hasPassword", "hasPassphrase"}) o.erase(key);
    return o;
}

namespace {

// Readable records go to out, and their JSON moves into state.raw by id. Unreadable elements are
// kept with their index, and also copied into raw when they carry a text id. A later element with
// the same id replaces the earlier one's entry in raw. A missing member creates no kept entry; a
// member that is not an array is kept whole.
template <typename Record, typename Reader>
void readList(DocState& state, json& object, const char* member, std::vector<Record>& out, Reader read) {
    out.clear();
    auto it = object.find(member);
    if (it == object.end()) return;
    KeptList& kept = state.kept[member];
    if (!it->is_array()) {
        kept.whole = *it;
        return;
    }
    out.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        // A reference into object: readable elements are moved out of it, so the caller must not
        // read the record lists from object afterwards.
        json& element = (*it)[i];
        std::optional<std::string> id = element.is_object() ? text(element, "id") : std::nullopt;
        // The id is taken before the reader runs and before the element is moved.
        std::optional<Record> record = read(element, state.info.id);
        if (record) {
            out.push_back(std::move(*record));
            // The document is read once: the object moves into the state instead of being copied.
            if (id) state.raw[*id] = std::move(element);
            continue;
        }
        if (id) state.raw[*id] = element;
        kept.elements.push_back({i, std::move(element)});
    }
}

const json* rawOf(const DocState& state, const std::string& id) {
    auto it = state.raw.find(id);
    return it == state.raw.end() ? nullptr : &it->second;
}

template <typename Record, typename Writer>
void writeList(const DocState& state, json& target, const char* member, const std::vector<Record>& records,
               Writer write) {
    auto kept = state.kept.find(member);
    // The non-list value is written back only while there are no records. Once a record exists, a
    // fresh list takes its place.
    if (kept != state.kept.end() && kept->second.whole && records.empty()) {
        target[member] = *kept->second.whole;
        return;
    }
    json list = json::array();
    // Each record starts from the JSON it was read from, so members this code does not know
    // survive a save.
    for (const auto& r : records) list.push_back(write(r, rawOf(state, r.id)));
    if (kept != state.kept.end()) {
        for (const auto& element : kept->second.elements) {
            // Kept elements were recorded in ascending index order, so inserting them in that
            // order puts each back at its old position. File [A, X, B] with X unreadable gives [A,
            // B], then X at 1: [A, X, B]. With A deleted, [B] and index min(1, 1) = 1 gives [B,
            // X].
            auto at = std::min<std::size_t>(element.index, list.size());
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), element.value);
        }
    }
    target[member] = std::move(list);
}

}  // namespace

// Only kept is cleared; entries in raw from an earlier read stay unless an element with the same
// id replaces them.
void readRecords(DocState& state, json& object) {
    state.kept.clear();
    readList(state, object, "folders", state.folders, folderFromJson);
    readList(state, object, "connections", state.connections, connFromJson);
    readList(state, object, "credentials", state.credentials, credFromJson);
}

// Only the three list members of target are written; every other member stays as it was.
void writeRecords(const DocState& state, json& target) {
    writeList(state, target, "folders", state.folders, folderToJson);
    writeList(state, target, "connections", state.connections, connToJson);
    writeList(state, target, "credentials", state.credentials, credToJson);
}

}  // namespace brivane
