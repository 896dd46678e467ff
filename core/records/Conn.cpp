// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/records/Conn.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "core/util/TextTrim.h"

namespace brivane {
namespace {

// One code point of the text, with the byte range it was decoded from.
struct Scalar {
    UChar32 value;
    std::size_t begin;  // byte offsets into the text
    std::size_t end;
};

// Invalid UTF-8 reads as U+FFFD, which is neither control nor white space.
std::vector<Scalar> scalars(const std::string& text) {
    std::vector<Scalar> out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one code point, or past a malformed sequence while setting c
        // negative, so the loop ends even on bad bytes.
        U8_NEXT(s, i, length, c);
        if (c < 0) c = 0xFFFD;
        out.push_back({c, static_cast<std::size_t>(start), static_cast<std::size_t>(i)});
    }
    return out;
}

// Cc characters such as newline or tab, and Cf format characters such as U+200B, both count.
bool isControl(UChar32 c) {
    auto type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool hasControl(const std::string& text) {
    for (const auto& s : scalars(text))
        if (isControl(s.value)) return true;
    return false;
}

}  // namespace

// Checks run in a fixed order and the first failure is returned, so a connection with an empty
// host and a bad port reports only the host.
std::optional<std::string> Conn::launchProblem() const {
    std::string trimmed = trimSpacesAndTabs(host);
    if (trimmed.empty()) return name + " has no computer name or address.";

    // After trimming spaces and tabs, a host that starts with '-' is refused. So is one with inner
    // white space or a control character: " my host " trims to "my host" and fails on the space.
    bool invalidHost = trimmed.front() == '-';
    for (const auto& s : scalars(trimmed))
        if (u_isUWhiteSpace(s.value) || isControl(s.value)) invalidHost = true;
    if (invalidHost) return name + " has an invalid computer name: \u201c" + trimmed + "\u201d.";

    // An absent key path is checked as an empty string, which always passes.
    if (hasControl(username) || hasControl(domain) || hasControl(keyPath.value_or("")))
        return name + " has a username, domain or key path with invalid characters.";

    // The port is stored as a 64-bit value, so 0 or 70000 reach this check and appear in the
    // message as written.
    if (port < 1 || port > 65535) return name + " has an invalid port: " + std::to_string(port) + ".";
    return std::nullopt;
}

}  // namespace brivane
