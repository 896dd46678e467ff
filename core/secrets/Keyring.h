// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's own items in the user's keyring: text values under the service "Brivane",
// one per account. Every answer tells "found", "not found" and "failed" apart, because a read
// that failed or was cancelled must never pass for a missing item.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/SecretBytes.h"

namespace brivane {

enum class KeyringStatus { found, notFound, failed };

struct KeyringRead {
    KeyringStatus status = KeyringStatus::failed;
    SecretBytes value;  // the item's text when found
};

class Keyring {
public:
    static constexpr const char* kService = "Brivane";
    static std::string label(const std::string& account) { return "Brivane: " + account; }

    virtual ~Keyring() = default;

    // Whether the item exists; answers without unlocking anything.
    virtual KeyringStatus has(const std::string& account) = 0;
    virtual KeyringRead read(const std::string& account) = 0;
    // Replaces the value of an existing item, else adds one with the label. True when stored.
    virtual bool write(const std::string& account, const SecretBytes& value) = 0;
    // found: an item was deleted; notFound: there was none.
    virtual KeyringStatus remove(const std::string& account) = 0;
    // The accounts of all items of the service that begin with `prefix`; absent when the listing failed.
    virtual std::optional<std::vector<std::string>> accounts(std::string_view prefix) = 0;
};

}  // namespace brivane
