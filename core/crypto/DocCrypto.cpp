// SPDX-License-Identifier: GPL-3.0-or-later
// AES-256-GCM for the secret text via OpenSSL EVP.
#include "core/crypto/DocCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/crypto/Base64.h"
#include "core/records/StoreError.h"
#include "core/util/Utf8.h"

namespace brivane {

namespace {

// Encrypts text with AES-256-GCM under a fresh random nonce and packs the nonce, tag and
// ciphertext into one base64 string. Decrypting unpacks the same layout and lets the final GCM
// step check the tag. Encryption reports errors by throwing StoreError, while decryption reports
// every failure as nullopt. Decrypted plaintext sits in a WipedString, so its bytes are cleared
// when the function returns.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// The nonce sits at offset 0, the tag at 12 and the ciphertext at 28; GCM ciphertext is as long as
// the plaintext, so the raw output is 28 + text size bytes.
constexpr std::size_t kHeaderSize = kNonceSize + kTagSize;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newCipherCtx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// A string whose bytes are wiped when it goes away, for plaintext on its way in or out.
struct WipedString {
    std::string bytes;
    // The cleanse runs before the string member is destroyed and frees its buffer.
    ~WipedString() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::string DocCrypto::encrypt(std::string_view text, const SecretBytes& key) {
    if (key.size() != kKeySize) throw StoreError("The key has an invalid size for AES-GCM.");
    // OpenSSL takes lengths as int, so the whole raw buffer must fit in INT_MAX.
    if (text.size() > static_cast<std::size_t>(INT_MAX) - kHeaderSize)
        throw StoreError("The text is too long to encrypt.");

    const std::string nonce = randomBytes(kNonceSize);
    std::string out(kHeaderSize + text.size(), '\0');
    unsigned char* tag = bytesOf(out) + kNonceSize;
    unsigned char* cipherText = bytesOf(out) + kHeaderSize;

    CipherCtx ctx = newCipherCtx();
    int len = 0;
    // Each step runs only if the previous one returned 1. The IV length must be set before the key
    // and nonce are loaded, hence the two init calls. Empty text skips Update, leaving len at 0,
    // so Final writes at the start of the ciphertext.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) == 1 &&
        (text.empty() ||
         EVP_EncryptUpdate(ctx.get(), cipherText, &len, bytesOf(text), static_cast<int>(text.size())) == 1) &&
        EVP_EncryptFinal_ex(ctx.get(), cipherText + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (!ok) throw StoreError("The text could not be encrypted.");

    // The first 12 bytes stayed zero until here.
    out.replace(0, kNonceSize, nonce);
    return base64Encode(out);
}

std::optional<std::string> DocCrypto::decrypt(std::string_view secretText, const SecretBytes& key) {
    if (key.size() != kKeySize) return std::nullopt;
    const std::optional<std::string> raw = base64Decode(secretText);
    // Fewer than 28 bytes cannot hold a nonce and tag.
    if (!raw || raw->size() < kHeaderSize || raw->size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;

    const unsigned char* nonce = bytesOf(*raw);
    std::string tag = raw->substr(kNonceSize, kTagSize);  // the tag call wants a mutable pointer
    const unsigned char* cipherText = nonce + kHeaderSize;
    const int cipherLen = static_cast<int>(raw->size() - kHeaderSize);

    WipedString plain;
    plain.bytes.assign(static_cast<std::size_t>(cipherLen), '\0');
    CipherCtx ctx = newCipherCtx();
    int len = 0;
    // The expected tag is set before DecryptFinal, which fails when it does not match, so altered
    // data or a wrong key gives nullopt.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        (cipherLen == 0 || EVP_DecryptUpdate(ctx.get(), bytesOf(plain.bytes), &len, cipherText, cipherLen) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain.bytes) + len, &len) == 1;
    if (!ok) return std::nullopt;
    // A damaged or foreign plaintext still comes back as valid text.
    return sanitizeUtf8(plain.bytes);
}

std::string DocCrypto::randomBytes(std::size_t count) {
    std::string out(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, INT_MAX);
        // RAND_bytes takes an int count, hence the chunks.
        if (RAND_bytes(bytesOf(out) + done, static_cast<int>(chunk)) != 1) std::abort();
        done += chunk;
    }
    return out;
}

}  // namespace brivane
