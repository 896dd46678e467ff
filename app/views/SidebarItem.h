// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the sidebar's list as it is drawn: the Quick Connect button, a section heading, a
// favourite, a row of the workspace tree or a Library page. `id` is the row's identity and, for
// rows that can be selected, the model's selection value. Two items are equal when they draw the
// same, so a rebuilt list touches only rows that changed.
#include <string>

namespace brivane {

struct SidebarItem {
    enum class Type { quickConnect, header, favorite, tree, library };
    enum class Disclosure { none, closed, open };  // none: a placeholder keeps labels lined up
    enum class Lock { none, locked, unlocked };    // a workspace with its own password
    enum class Drop { none, move, copyToLibrary };
    enum class Kind { other, document, folder, connection, credential, credentials };

    Type type = Type::tree;
    std::string id;
    std::string title;
    std::string symbol;
    Kind kind = Kind::other;
    int depth = 0;
    Disclosure disclosure = Disclosure::none;
    bool strong = false;     // a workspace's name
    bool rtszBadge = false;  // a workspace in the foreign format
    Lock lock = Lock::none;
    bool star = false;       // a favourite connection
    bool eject = false;      // a connection with a live session
    int count = 0;           // Library ▸ Credentials: shown when not 0
    bool draggable = false;
    bool outline = false;    // outlined while a drag it accepts hovers over it
    Drop drop = Drop::none;
    std::string tooltip;

    bool selectable() const { return type == Type::favorite || type == Type::tree || type == Type::library; }
    bool operator==(const SidebarItem&) const = default;
};

}  // namespace brivane
