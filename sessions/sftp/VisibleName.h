// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file name as the screen shows it: always valid UTF-8, and nothing in it can hide or
// rearrange what is read. Control characters become codes as C writes them ("\n", "\t",
// "\x1B"), direction overrides and isolates (U+202A–202E, U+2066–2069), C1 controls and line
// separators become "\u202E" and the like, and bytes that aren't UTF-8 become "\xE9". So
// "rlo-\u202Egpj.exe" reads as itself, never as "rlo-exe.jpg". Only the display changes: the name
// itself stays as it is.
//
//   VisibleName shown = VisibleName::of(item.name);
//   label.set_text(shown.text);   // shown.marks: what was made visible, for a quieter style
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace brivane {

class VisibleName {
public:
    static VisibleName of(const std::string& name);
    // The text of `of(name)` alone.
    static std::string textOf(const std::string& name) { return of(name).text; }

    std::string text;
    // Byte ranges [first, second) of `text` that stand for made-visible characters or bytes.
    std::vector<std::pair<std::size_t, std::size_t>> marks;
};

}  // namespace brivane
