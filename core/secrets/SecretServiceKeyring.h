// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's keyring through the Secret Service (libsecret): items with the attributes
// service = "Brivane" and account, labelled "Brivane: " + account. Calls block the calling
// thread while the keyring daemon answers or asks the user to unlock a collection.
#include "core/secrets/Keyring.h"

namespace brivane {

class SecretServiceKeyring : public Keyring {
public:
    KeyringStatus has(const std::string& account) override;
    KeyringRead read(const std::string& account) override;
    bool write(const std::string& account, const SecretBytes& value) override;
    KeyringStatus remove(const std::string& account) override;
    std::optional<std::vector<std::string>> accounts(std::string_view prefix) override;
};

}  // namespace brivane
