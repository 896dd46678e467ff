// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the .rtsz tests: the hand-made fixture, byte comparison with the first
// differing offset, and a readable list of what changed between two parsed files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/rtsz/RtszFile.h"
#include "support/TempDir.h"

namespace brivane::test {

inline std::string rtszFixture(const std::string& name) {
    return readFile(std::string(BRIVANE_SOURCE_DIR) + "/tests/data/rtsz/" + name);
}

// Ids of the fixture are "6f1c2a40-0000-4000-8000-00000000XXXX"; tests name them by XXXX.
inline std::string fid(const std::string& suffix) { return "6f1c2a40-0000-4000-8000-00000000" + suffix; }
inline std::string shortId(const std::string& id) { return id.size() > 4 ? id.substr(id.size() - 4) : id; }

inline void expectSameBytes(const std::string& expected, const std::string& actual) {
    if (expected == actual) return;
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const auto around = [&](const std::string& s) { return s.substr(at < 20 ? 0 : at - 20, 60); };
    ADD_FAILURE() << "bytes differ first at offset " << at << " (sizes " << expected.size() << " and "
                  << actual.size() << ")\n expected: [" << around(expected) << "]\n   actual: [" << around(actual)
                  << "]";
}

// Keeps the library credentials of a test from leaking into the next.
class AppCredentialsGuard {
public:
    explicit AppCredentialsGuard(std::vector<Cred> creds) : saved_(RtszFile::applicationCredentials) {
        RtszFile::applicationCredentials = std::move(creds);
    }
    ~AppCredentialsGuard() { RtszFile::applicationCredentials = saved_; }

private:
    std::vector<Cred> saved_;
};

inline Cred libraryCred() {
    Cred c;
    c.id = "a9d1e0c2-0000-4000-8000-00000000aa01";
    c.docId = "local";
    c.name = "Library login";
    c.username = "libuser";
    return c;
}

// What changed from `before` to `after`, one line per change, objects named by the last four
// characters of their id:
//   "<id> <field>: <old raw> -> <new raw>"   a value changed in place ("(none)": self-closing)
//   "<id> +<field>=<raw>"                    a field appended
//   "<id> touched"                           "Modified" changed and "ModifiedBy" is the login name
//   "- <tag> <id>" / "+ <tag> <id> [fields]" an object removed / added (stamps shown by name)
//   "order"                                  objects that stayed are no longer in their order
inline std::vector<std::string> objectChanges(const RtszFile& before, const RtszFile& after) {
    auto key = [](const RObject& o) { return o.tag + "#" + o.get("ID").value_or("?"); };
    // Values that look like ids are shown by their last four characters too.
    auto rawText = [](const std::optional<std::string>& raw) {
        if (!raw) return std::string("(none)");
        const std::string& r = *raw;
        const bool uuid = r.size() == 36 && r[8] == '-' && r[13] == '-' && r[18] == '-' && r[23] == '-';
        return uuid ? shortId(r) : r;
    };
    std::multimap<std::string, std::size_t> pending;
    for (std::size_t i = 0; i < before.objects.size(); ++i) pending.emplace(key(before.objects[i]), i);
    std::vector<std::string> out;
    std::vector<std::size_t> keptOrder;
    for (const auto& a : after.objects) {
        const std::string id = shortId(a.get("ID").value_or("?"));
        const auto it = pending.find(key(a));
        if (it == pending.end()) {
            std::string line = "+ " + a.tag + " " + id + " [";
            for (std::size_t i = 0; i < a.fields.size(); ++i) {
                const RField& f = a.fields[i];
                line += i ? " " : "";
                line += f.name;
                if (f.name != "Modified" && f.name != "Created" && f.name != "ModifiedBy" && f.name != "CreatedBy")
                    line += "=" + rawText(f.raw);
            }
            out.push_back(line + "]");
            continue;
        }
        const RObject& b = before.objects[it->second];
        keptOrder.push_back(it->second);
        pending.erase(it);
        bool touched = false;
        for (std::size_t i = 0; i < a.fields.size(); ++i) {
            const RField& fa = a.fields[i];
            const bool stamp = fa.name == "Modified" || fa.name == "ModifiedBy";
            if (i >= b.fields.size()) {
                if (stamp) touched = true;
                else out.push_back(id + " +" + fa.name + "=" + rawText(fa.raw));
                continue;
            }
            const RField& fb = b.fields[i];
            if (fa.name != fb.name || fa.attrs != fb.attrs) out.push_back(id + " field " + fb.name + " replaced by " + fa.name);
            else if (fa.raw != fb.raw) {
                if (stamp) touched = true;
                else out.push_back(id + " " + fa.name + ": " + rawText(fb.raw) + " -> " + rawText(fa.raw));
            }
        }
        if (a.fields.size() < b.fields.size()) out.push_back(id + " lost fields");
        if (a.attrs != b.attrs) out.push_back(id + " attrs changed");
        if (touched) {
            const bool byMe = a.get("ModifiedBy") == RtszFile::loginName() && a.get("Modified") != b.get("Modified");
            out.push_back(id + (byMe ? " touched" : " stamped wrongly"));
        }
    }
    for (const auto& [k, i] : pending) out.push_back("- " + before.objects[i].tag + " " + shortId(before.objects[i].get("ID").value_or("?")));
    for (std::size_t i = 1; i < keptOrder.size(); ++i)
        if (keptOrder[i] < keptOrder[i - 1]) {
            out.push_back("order");
            break;
        }
    if (before.prolog != after.prolog || before.rootTag != after.rootTag || before.rootAttrs != after.rootAttrs ||
        before.trailing != after.trailing || before.bom != after.bom)
        out.push_back("frame changed");
    return out;
}

}  // namespace brivane::test
