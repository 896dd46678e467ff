// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a .rtsz file in the fixed layout, and the small in-place edits: set a field, stamp
// an object, build a new object, copy one, rename the workspace, start a new file.
#include <cstdio>
#include <ctime>

#include <glib.h>

#include "core/records/Uuid.h"
#include "core/rtsz/RtszFile.h"
#include "core/rtsz/RtszIndex.h"

namespace brivane {

namespace {

// This writes "<name", then a blank and the attribute text unchanged when there is any. The caller
// closes the tag with ">" or " />".
void appendOpen(std::string& out, std::string_view name, std::string_view attrs) {
    out += '<';
    out += name;
    if (!attrs.empty()) {
        out += ' ';
        out += attrs;
    }
}

// The start tag of an element with content. Attribute text ending in "/" (read from "<A a/ >")
// keeps a blank before the bracket: "<A a/>" would read back as an element without content.
void appendStartTag(std::string& out, std::string_view name, std::string_view attrs) {
    appendOpen(out, name, attrs);
    if (attrs.ends_with('/')) out += ' ';
    out += '>';
}

// This gives the reserve size for serialize. Each name is counted twice (start and end tag) plus
// 16 bytes for brackets, indentation and newlines. A wrong estimate only changes how often the
// string reallocates.
std::size_t sizeHint(const RtszFile& f) {
    std::size_t n = f.prolog.size() + f.trailing.size() + 2 * f.rootTag.size() + f.rootAttrs.size() + 16;
    for (const auto& o : f.objects) {
        n += 2 * o.tag.size() + o.attrs.size() + 16;
        for (const auto& fl : o.fields) n += 2 * fl.name.size() + fl.attrs.size() + (fl.raw ? fl.raw->size() : 0) + 16;
    }
    return n;
}

}  // namespace

// Only &, < and > are replaced; quotes pass through unchanged, and serialize writes field values
// only as element content. Example: "a<b" becomes "a&lt;b".
std::string RtszFile::escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// The layout is fixed: optional BOM, prolog, root start tag, then each object at a two-space
// indent and each field at four, each on its own line. Text between elements is not written; only
// prolog and trailing are kept around the root.
std::string RtszFile::serialize() const {
    std::string out;
    out.reserve(sizeHint(*this));
    // This is the UTF-8 byte order mark, written only when bom is set.
    if (bom) out += "\xEF\xBB\xBF";
    out += prolog;
    appendOpen(out, rootTag, rootAttrs);
    out += ">\n";
    for (const auto& o : objects) {
        out += "  ";
        // An object with no fields is written self-closing, as "<Tag attrs />".
        if (o.fields.empty()) {
            appendOpen(out, o.tag, o.attrs);
            out += " />\n";
            continue;
        }
        appendStartTag(out, o.tag, o.attrs);
        out += '\n';
        for (const auto& f : o.fields) {
            out += "    ";
            // A field without a raw value is written self-closing; set and newObject store empty
            // values this way.
            if (!f.raw) {
                appendOpen(out, f.name, f.attrs);
                out += " />\n";
                continue;
            }
            appendStartTag(out, f.name, f.attrs);
            // raw is already escaped text, so it is written as is.
            out += *f.raw;
            out += "</";
            out += f.name;
            out += ">\n";
        }
        out += "  </";
        out += o.tag;
        out += ">\n";
    }
    out += "</";
    out += rootTag;
    out += '>';
    out += trailing;
    return out;
}

// The stored value is decoded and compared with the plain new value, so for "a&b" a raw "a&amp;b"
// counts as unchanged and the call returns false. An absent raw decodes as "", so setting "" on it
// also returns false. Only the first field with the name is changed; if none exists, one is
// appended with no attributes. The result tells whether anything changed.
bool RObject::set(std::string_view name, std::string_view value) {
    auto stored = [&]() -> std::optional<std::string> {
        if (value.empty()) return std::nullopt;
        return RtszFile::escape(value);
    };
    for (auto& f : fields) {
        if (f.name != name) continue;
        const std::string current = f.raw ? RtszFile::decode(*f.raw) : std::string();
        if (current == value) return false;
        f.raw = stored();
        return true;
    }
    fields.push_back(RField{std::string(name), "", stored()});
    return true;
}

// Stamps the modification time and user; callers use it after a change, as setDocumentName does.
void RObject::touch() {
    set("Modified", RtszFile::stamp(std::chrono::system_clock::now()));
    set("ModifiedBy", RtszFile::loginName());
}

// The format is local time as MM/DD/YYYY HH:MM:SS followed by a dot and three millisecond digits.
std::string RtszFile::stamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    long millis = static_cast<long>(ms % 1000);
    // Before the epoch, % gives a negative remainder: ms = -1500 gives secs -1 and millis -500,
    // which become secs -2 and millis 500.
    if (millis < 0) {
        millis += 1000;
        --secs;
    }
    std::tm local{};
    localtime_r(&secs, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    char out[48];
    // n limits the printed text to what strftime wrote; if strftime returns 0, only ".mmm"
    // remains.
    std::snprintf(out, sizeof out, "%.*s.%03ld", static_cast<int>(n), text, millis);
    return out;
}

std::string RtszFile::loginName() {
    const char* name = g_get_user_name();
    // When GLib returns null, an empty name is used.
    return name ? name : "";
}

// Fields are added in a fixed order, then extra in its given order. Values are escaped, and an
// empty value, such as an empty parentId, becomes a self-closing field.
RObject RtszFile::newObject(const std::string& tag, const std::string& id, const std::string& name,
                            const std::string& parentId,
                            const std::vector<std::pair<std::string, std::string>>& extra) {
    const std::string now = stamp(std::chrono::system_clock::now());
    const std::string user = loginName();
    RObject o;
    o.tag = tag;
    auto add = [&](std::string field, std::string_view value) {
        o.fields.push_back(RField{std::move(field), "", value.empty() ? std::nullopt : std::optional(escape(value))});
    };
    add("ID", id);
    add("Name", name);
    add("Modified", now);
    add("Created", now);
    add("ModifiedBy", user);
    add("CreatedBy", user);
    add("PositionNr", "0");
    add("ParentID", parentId);
    for (const auto& [field, value] : extra) add(field, value);
    return o;
}

RtszFile RtszFile::newFile(const std::string& name, const std::string& docId) {
    RtszFile f;
    f.bom = true;
    f.prolog = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    f.rootTag = "RTSZDocument";
    // The document object is the root of the tree: newObject adds ParentID, and it is removed
    // here. The four objects after it use docId as their parent.
    RObject doc = newObject("RoyalDocument", docId, name, "", {{"IsExpanded", "True"}});
    std::erase_if(doc.fields, [](const RField& field) { return field.name == "ParentID"; });
    f.objects.push_back(std::move(doc));
    f.objects.push_back(newObject("RoyalTrash", newRecordId(), "Trashcan", docId, {{"IsExpanded", "False"}}));
    f.objects.push_back(newObject("RoyalFolder", newRecordId(), "Connections", docId, {{"IsExpanded", "True"}}));
    f.objects.push_back(newObject("RoyalFolder", newRecordId(), "Credentials", docId, {{"IsExpanded", "False"}}));
    f.objects.push_back(newObject("RoyalFolder", newRecordId(), "Tasks", docId, {{"IsExpanded", "False"}}));
    return f;
}

// IDs are assigned first so that objects lacking one can be matched on "ID". Objects without
// fields are skipped. Only the first match is copied, and the copy is placed right after its
// source. If nothing matches, only the assigned IDs change.
void RtszFile::clone(const std::string& existingId, const std::string& newId, const std::string& newName) {
    rtsz::assignMissingIds(*this);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const RObject& source = objects[i];
        if (source.fields.empty() || source.get("ID") != existingId) continue;
        RObject copy = source;
        const std::string user = loginName();
        copy.set("ID", newId);
        copy.set("Name", newName);
        copy.set("Created", stamp(std::chrono::system_clock::now()));
        copy.set("CreatedBy", user);
        // Favorite is reset only where it already exists, so the copy never gains a field its
        // source lacked.
        if (copy.has("Favorite")) copy.set("Favorite", "False");
        copy.set("Modified", stamp(std::chrono::system_clock::now()));
        copy.set("ModifiedBy", user);
        objects.insert(objects.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(copy));
        return;
    }
}

// Only the first object with the document tag is considered. Modified and ModifiedBy are stamped
// only when the name actually changed.
void RtszFile::setDocumentName(const std::string& name) {
    rtsz::assignMissingIds(*this);
    for (auto& o : objects) {
        if (o.tag != "RoyalDocument") continue;
        if (o.set("Name", name)) o.touch();
        return;
    }
}

}  // namespace brivane
