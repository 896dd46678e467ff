// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a .rtsz file: the root element, its child elements and theirs, cut by a scanner that
// gives what the two matching rules of the format's reader always gave (see RtszScanner).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/records/StoreError.h"
#include "core/rtsz/RtszFile.h"
#include "core/rtsz/RtszScanner.h"
#include "core/rtsz/RtszText.h"
#include "core/util/Utf8.h"

namespace brivane {

namespace {

const char* const kNoRoot = "This is not an .rtsz file (no XML root element found).";
const char* const kNoWorkspace = "This .rtsz file has no workspace entry.";

}  // namespace

bool RtszFile::isRtsz(std::string_view bytes) {
    // An ill-formed byte never hides or forms an ASCII character, so the bytes can be searched
    // as they are.
    const std::string_view head = bytes.substr(0, 400);
    return head.find("<RTSZDocument") != std::string_view::npos ||
           head.find("<RoyalDocument") != std::string_view::npos;
}

RtszFile RtszFile::parse(std::string_view bytes) {
    // Well-formed input is read in place; only ill-formed input is copied with replacements.
    std::string sanitized;
    std::string_view t = bytes;
    if (utf8WellFormedPrefix(bytes) != bytes.size()) {
        sanitized = sanitizeUtf8(bytes);
        t = sanitized;
    }
    RtszFile file;
    if (t.starts_with("\xEF\xBB\xBF")) {
        file.bom = true;
        t.remove_prefix(3);
    }
    const auto root = rtsz::matchRoot(t);
    if (!root) throw StoreError(kNoRoot);

    file.prolog = std::string(t.substr(0, root->tagStart));
    file.rootTag = std::string(root->name);
    file.rootAttrs = std::string(rtsz::trimSpaces(root->attrs));
    file.trailing = std::string(t.substr(root->trailingStart));

    rtsz::ElementScanner scanner(t, root->bodyStart, root->bodyEnd);
    std::vector<RField> scratch;  // fields of one object, moved out at the size they need
    scanner.forEach(root->bodyStart, root->bodyEnd, [&](const rtsz::Element& e) {
        RObject& obj = file.objects.emplace_back();
        obj.tag = std::string(e.name);
        obj.attrs = std::string(rtsz::trimSpaces(e.attrs));
        if (e.selfClosing) return;
        scratch.clear();
        scanner.forEach(e.contentStart, e.contentEnd, [&](const rtsz::Element& f) {
            RField& field = scratch.emplace_back();
            field.name = std::string(f.name);
            field.attrs = std::string(rtsz::trimSpaces(f.attrs));
            if (!f.selfClosing) field.raw = std::string(t.substr(f.contentStart, f.contentEnd - f.contentStart));
        });
        obj.fields.reserve(scratch.size());
        std::move(scratch.begin(), scratch.end(), std::back_inserter(obj.fields));
    });

    bool hasWorkspace = false;
    for (const auto& o : file.objects)
        if (o.tag == "RoyalDocument") {
            hasWorkspace = true;
            break;
        }
    if (!hasWorkspace) throw StoreError(kNoWorkspace);
    return file;
}

std::string RtszFile::decode(std::string_view raw) {
    if (raw.find('<') != std::string_view::npos || raw.find('&') == std::string_view::npos) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    // An unsigned 32-bit number with an optional sign, as the platform's integer reading takes it.
    auto readNumber = [](std::string_view s, unsigned base, std::uint32_t& value) {
        bool negative = false;
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
            negative = s[0] == '-';
            s.remove_prefix(1);
        }
        if (s.empty()) return false;
        std::uint64_t v = 0;
        for (char c : s) {
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else return false;
            if (d >= base) return false;
            v = v * base + d;
            if (v > 0xFFFFFFFFu) return false;
        }
        if (negative && v != 0) return false;
        value = static_cast<std::uint32_t>(v);
        return true;
    };
    while (i < raw.size()) {
        if (raw[i] != '&') {
            out.push_back(raw[i++]);
            continue;
        }
        // The reference name may hold at most 9 characters. A character is a lead byte and the
        // continuation bytes after it, so text that is not UTF-8 is never read past its end.
        std::size_t semi = std::string_view::npos, chars = 0;
        for (std::size_t j = i + 1; j < raw.size() && chars < 10; ++chars) {
            if (raw[j] == ';') {
                semi = j;
                break;
            }
            ++j;
            while (j < raw.size() && (static_cast<unsigned char>(raw[j]) & 0xC0) == 0x80) ++j;
        }
        std::optional<char32_t> ch;
        if (semi != std::string_view::npos) {
            std::string name(raw.substr(i + 1, semi - i - 1));
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (name == "lt") ch = U'<';
            else if (name == "gt") ch = U'>';
            else if (name == "amp") ch = U'&';
            else if (name == "quot") ch = U'"';
            else if (name == "apos") ch = U'\'';
            else if (name.starts_with('#')) {
                std::uint32_t v = 0;
                const bool hex = name.starts_with("#x");
                if (readNumber(std::string_view(name).substr(hex ? 2 : 1), hex ? 16 : 10, v) && v < 0x110000 &&
                    !(v >= 0xD800 && v <= 0xDFFF))
                    ch = static_cast<char32_t>(v);
            }
        }
        if (ch) {
            appendUtf8(out, *ch);
            i = semi + 1;
        } else {
            out.push_back('&');
            ++i;
        }
    }
    return out;
}

std::optional<std::string> RObject::get(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return f.raw ? RtszFile::decode(*f.raw) : std::string();
    return std::nullopt;
}

bool RObject::has(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return true;
    return false;
}

}  // namespace brivane
