// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The secret text: base64 of a 12-byte AES-GCM nonce, the 16-byte tag and the ciphertext,
// made with a 32-byte key. Decrypting gives nothing on any failure.
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto/SecretBytes.h"

namespace brivane {

class DocCrypto {
public:
    // Throws StoreError when the key is not a valid AES-256 key.
    static std::string encrypt(std::string_view text, const SecretBytes& key);
    static std::optional<std::string> decrypt(std::string_view secretText, const SecretBytes& key);
    // Bytes from the system's secure generator; stops the process rather than hand out unfilled bytes.
    static std::string randomBytes(std::size_t count);
};

}  // namespace brivane
