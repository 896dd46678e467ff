// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// minisign public keys and signatures, checked with OpenSSL: Ed25519 over the BLAKE2b-512 of the
// file (algorithm "ED") or over the file itself (the legacy "Ed"), and the global signature over
// the signature and its trusted comment.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

class Minisign {
public:
    using KeyId = std::array<std::uint8_t, 8>;

    struct PublicKey {
        KeyId keyId{};
        std::array<std::uint8_t, 32> key{};
    };

    struct Signature {
        bool prehashed = true;  // "ED"; false for the legacy "Ed"
        KeyId keyId{};
        std::array<std::uint8_t, 64> signature{};
        std::string trustedComment;
        std::array<std::uint8_t, 64> globalSignature{};
    };

    // The base64 line of a public key, or a whole ".pub" file (comment line first).
    static std::optional<PublicKey> parsePublicKey(std::string_view text);
    // A ".minisig" file: untrusted comment, signature, trusted comment, global signature.
    static std::optional<Signature> parseSignature(std::string_view text);
    // Whether `signature` was made by `key` over `message`, trusted comment included.
    static bool verify(const PublicKey& key, const Signature& signature, std::string_view message);
    // The key id as minisign prints it (16 upper-case hex digits).
    static std::string keyIdText(const KeyId& id);
};

}  // namespace brivane
