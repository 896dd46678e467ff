// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether sftp can be told exactly this remote path. sftp prints a byte it can't show (not UTF-8,
// or a control character) as a backslash and three octal digits, and a backslash as it is, so a
// listed "caf\351" may be "caf\xE9" or the seven characters written; and a batch command can't
// hold a line break. A row whose path is either refuses every action with the sentence here.
#include <optional>
#include <string>

namespace brivane {

class RemoteName {
public:
    // The sentence refusing an action on `path`, or nothing when sftp can name it exactly.
    static std::optional<std::string> refusal(const std::string& path);
    // LF, VT, FF, CR, NEL, LINE SEPARATOR or PARAGRAPH SEPARATOR.
    static bool holdsLineBreak(const std::string& text);
};

}  // namespace brivane
