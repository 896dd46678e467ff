// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/sftp/RemoteName.h"

#include "core/util/CurlyQuoted.h"
#include "sessions/sftp/VisibleName.h"

namespace brivane {
namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Where sftp's code for one byte ("\000" to "\377") begins, or npos.
std::size_t byteCode(const std::string& text) {
    for (std::size_t i = 0; i + 3 < text.size(); ++i)
        if (text[i] == '\\' && text[i + 1] >= '0' && text[i + 1] <= '3' && isOctal(text[i + 2]) && isOctal(text[i + 3]))
            return i;
    return std::string::npos;
}

}  // namespace

bool RemoteName::holdsLineBreak(const std::string& text) {
    if (text.find_first_of("\n\v\f\r") != std::string::npos) return true;
    for (const char* mark : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        if (text.find(mark) != std::string::npos) return true;
    return false;
}

std::optional<std::string> RemoteName::refusal(const std::string& path) {
    if (holdsLineBreak(path)) return std::string("File names with line breaks aren't supported.");
    const std::size_t code = byteCode(path);
    if (code == std::string::npos) return std::nullopt;
    // The name that holds the code: the item's own, or one of its folders'.
    const std::size_t slash = path.rfind('/', code);
    const std::size_t first = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(first, path.find('/', code) - first);
    return curlyQuoted(VisibleName::textOf(name)) +
           " is left alone: sftp shows its name only in a coded form, which another name can share.";
}

}  // namespace brivane
