// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/sftp/VisibleName.h"

#include <glib.h>

#include <cstdio>

namespace brivane {
namespace {

bool hidesOrReorders(gunichar c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::string utf8Of(gunichar c) {
    char buffer[6];
    return std::string(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

}  // namespace

VisibleName VisibleName::of(const std::string& name) {
    VisibleName shown;
    auto mark = [&](const std::string& replacement) {
        shown.marks.emplace_back(shown.text.size(), shown.text.size() + replacement.size());
        shown.text += replacement;
    };
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(*p));
            mark(code);
            ++p;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        if (c < 0x20)
            mark(utf8Of(0x2400 + c));  // the Control Pictures block: ␀ … ␟
        else if (c == 0x7F)
            mark(utf8Of(0x2421));  // ␡
        else if (hidesOrReorders(c)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            mark(code);
        } else {
            shown.text.append(p, next);
        }
        p = next;
    }
    return shown;
}

}  // namespace brivane
