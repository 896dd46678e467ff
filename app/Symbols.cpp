// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Symbols.h"

#include <map>

namespace brivane {

std::string Symbols::icon(std::string_view symbol) {
    static const std::map<std::string_view, std::string_view> table{
        {"arrow.down.circle", "software-update-available-symbolic"},
        {"arrow.left.arrow.right", "network-transmit-receive-symbolic"},
        {"bolt.horizontal.circle.fill", "brivane-quick-connect-symbolic"},
        {"clock", "document-open-recent-symbolic"},
        {"display", "video-display-symbolic"},
        {"folder", "folder-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"key", "dialog-password-symbolic"},
        {"key.horizontal", "dialog-password-symbolic"},
        {"lock", "changes-prevent-symbolic"},
        {"lock.doc.fill", "security-high-symbolic"},
        {"lock.fill", "changes-prevent-symbolic"},
        {"person.badge.key", "avatar-default-symbolic"},
        {"plus", "list-add-symbolic"},
        {"rectangle.on.rectangle", "video-joined-displays-symbolic"},
        {"star", "non-starred-symbolic"},
        {"star.fill", "starred-symbolic"},
        {"terminal", "utilities-terminal-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"xmark", "window-close-symbolic"},
    };
    auto found = table.find(symbol);
    return std::string(found != table.end() ? found->second : "image-missing");
}

}  // namespace brivane
