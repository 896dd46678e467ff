// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The vault "secrets.json" in the support folder: saved passwords of ordinary workspaces and
// remembered workspace passwords, each "bv1:" + a secret text under the vault key. Presence is
// known at any time; values only while the application lock holds the key. Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto/SecretBytes.h"

namespace brivane {

class Keyring;

class Vault {
public:
    static constexpr const char* kFileName = "secrets.json";
    static constexpr const char* kPrefix = "bv1:";

    // The 32-byte vault key: present only while the application lock is open.
    static std::optional<SecretBytes> key();
    static void setKey(std::optional<SecretBytes> key);

    // Needs no key, so it answers while the lock is closed.
    static bool has(const std::string& account);
    // Absent while locked, for an unknown account, or when the entry cannot be decrypted.
    static std::optional<std::string> get(const std::string& account);
    // A non-empty value is encrypted and saved; an absent or empty one removes the entry.
    // False when locked, when encryption fails or when the file could not be written; the
    // table then stays as it was.
    static bool set(const std::string& account, std::optional<std::string_view> value);
    // Moves secrets kept directly in the keyring by earlier builds (every account outside
    // "app/") into the vault. Items leave the keyring only once the vault file holds them.
    static void migrate(Keyring& keyring);

    // Whether any entry is encrypted under some vault key: a new key would strand them.
    static bool holdsEncryptedEntries();
    // Renames the vault file beside itself ("secrets.json.set-aside-<time>"), so that the entries
    // of a lost key are kept but no longer in the way; the table is empty afterwards. True when
    // there is no file left in the way.
    static bool setAside();

    static std::filesystem::path file();
    // Forgets the loaded table and the key, so the next use reads the file again (tests only).
    static void unload();
};

}  // namespace brivane
