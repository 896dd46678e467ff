// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The secret section of one workspace: "keychain" (saved passwords live in the vault) or
// "password" (they live in the document, each encrypted with the workspace key).
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace brivane {

struct SecretBox {
    std::string mode = "keychain";
    std::optional<nlohmann::json> kdf;  // {"N", "r", "p", "salt"} in mode "password"
    std::optional<std::string> check;   // the marker text under the workspace key
    std::map<std::string, std::string> items;

    bool isPasswordMode() const { return mode == "password"; }

    // An absent or non-object value gives the default section.
    static SecretBox fromJson(const nlohmann::json* value);
    nlohmann::json toJson() const;
    // The salt text of the key-derivation parameters, when there is one.
    std::optional<std::string> salt() const;
};

}  // namespace brivane
