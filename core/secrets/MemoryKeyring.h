// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A keyring held in memory: the stand-in for the user's keyring in test mode and in unit tests,
// which can also make any kind of call fail the way a locked or unreachable keyring does.
#include <map>
#include <string>

#include "core/secrets/Keyring.h"

namespace brivane {

class MemoryKeyring : public Keyring {
public:
    struct Failures {
        bool has = false;
        bool read = false;
        bool write = false;
        bool remove = false;
        bool list = false;
    };

    KeyringStatus has(const std::string& account) override;
    KeyringRead read(const std::string& account) override;
    bool write(const std::string& account, const SecretBytes& value) override;
    KeyringStatus remove(const std::string& account) override;
    std::optional<std::vector<std::string>> accounts(std::string_view prefix) override;

    // Calls of the kinds set here fail until the flags are cleared again.
    Failures& failures() { return failures_; }
    // The stored text of an item, bypassing the failure flags.
    std::optional<std::string> peek(const std::string& account) const;
    // The label an item was stored with.
    std::optional<std::string> labelOf(const std::string& account) const;
    std::size_t size() const { return items_.size(); }

private:
    struct Item {
        SecretBytes value;
        std::string label;
    };
    std::map<std::string, Item> items_;
    Failures failures_;
};

}  // namespace brivane
