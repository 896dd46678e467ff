// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's SSH key files as the model sees them. Main thread only; failures throw an error
// whose message is one sentence for the user.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Conn.h"
#include "core/records/SshKey.h"

namespace brivane {

class KeysPort {
public:
    // Absent on success, else the sentence to show.
    using Installed = std::function<void(std::optional<std::string> error)>;

    virtual ~KeysPort() = default;

    // The keys of the user's SSH folder sorted by name; an unreadable folder gives none.
    virtual std::vector<SshKey> list() = 0;
    // The public key text of the key with that name.
    virtual std::string publicKey(const std::string& name) = 0;
    // Moves the key and its public half to the Trash.
    virtual void remove(const std::string& name) = 0;
    // Appends `publicKey` to the login's authorized keys on its server. Returns at once; ssh's
    // questions carry `token` to the askpass handler, and `installed` is called on the main
    // context when ssh has ended.
    virtual void install(const std::string& publicKey, const Conn& login, const std::string& token,
                         Installed installed) = 0;
    // Ends the running install whose questions carry `token` at once, before ssh can send
    // anything more; its `installed` then gets "Cancelled.". Nothing when no such install runs.
    virtual void stopInstall(const std::string& token) = 0;
};

}  // namespace brivane
