// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/MemoryKeyring.h"

namespace brivane {

// Each call first checks its own failure flag, so a test can make one kind of call fail while the
// others still answer normally.
KeyringStatus MemoryKeyring::has(const std::string& account) {
    if (failures_.has) return KeyringStatus::failed;
    return items_.count(account) ? KeyringStatus::found : KeyringStatus::notFound;
}

KeyringRead MemoryKeyring::read(const std::string& account) {
    if (failures_.read) return {KeyringStatus::failed, {}};
    auto it = items_.find(account);
    if (it == items_.end()) return {KeyringStatus::notFound, {}};
    return {KeyringStatus::found, it->second.value};
}

bool MemoryKeyring::write(const std::string& account, const SecretBytes& value) {
    if (failures_.write) return false;
    // Writing to an existing account replaces both value and label, the replace-or-add rule of
    // Keyring::write; the label is always rebuilt from the account.
    items_[account] = Item{value, label(account)};
    return true;
}

KeyringStatus MemoryKeyring::remove(const std::string& account) {
    if (failures_.remove) return KeyringStatus::failed;
    // erase returns how many items went, 0 or 1 for a map, which becomes notFound or found.
    return items_.erase(account) ? KeyringStatus::found : KeyringStatus::notFound;
}

std::optional<std::vector<std::string>> MemoryKeyring::accounts(std::string_view prefix) {
    if (failures_.list) return std::nullopt;
    std::vector<std::string> found;
    for (const auto& [account, item] : items_)
        if (std::string_view(account).substr(0, prefix.size()) == prefix) found.push_back(account);
    return found;
}

std::optional<std::string> MemoryKeyring::peek(const std::string& account) const {
    auto it = items_.find(account);
    if (it == items_.end()) return std::nullopt;
    return std::string(it->second.value.view());
}

// Like peek, this ignores failures_ and looks at the stored item directly.
std::optional<std::string> MemoryKeyring::labelOf(const std::string& account) const {
    auto it = items_.find(account);
    if (it == items_.end()) return std::nullopt;
    return it->second.label;
}

}  // namespace brivane
