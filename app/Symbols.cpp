// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Symbols.h"

#include <map>

namespace brivane {

std::string Symbols::icon(std::string_view symbol) {
    static const std::map<std::string_view, std::string_view> table{
        {"arrow.down.circle", "software-update-available-symbolic"},
        {"bolt.horizontal.circle", "network-wired-disconnected-symbolic"},
        {"display", "video-display-symbolic"},
        {"exclamationmark.shield", "security-low-symbolic"},
        {"folder", "folder-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"key", "dialog-password-symbolic"},
        {"key.fill", "dialog-password-symbolic"},
        {"lock", "changes-prevent-symbolic"},
        {"lock.fill", "changes-prevent-symbolic"},
        {"person.badge.key", "avatar-default-symbolic"},
        {"plus", "list-add-symbolic"},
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
