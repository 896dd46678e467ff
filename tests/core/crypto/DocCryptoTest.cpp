// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/crypto/DocCrypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "core/crypto/Base64.h"
#include "core/records/StoreError.h"

namespace brivane {
namespace {

class DocCryptoTest : public ::testing::Test {
protected:
    // A deterministic 32-byte key derived from one seed character, so that tests repeat and
    // different seeds give different keys.
    static SecretBytes makeKey(char seed) {
        std::string bytes;
        for (int i = 0; i < 32; ++i) bytes += static_cast<char>(seed + i * 7);
        return SecretBytes(bytes);
    }

    // Seals raw bytes the way the secret text is laid out, bypassing encrypt() so the
    // plaintext can be something encrypt() would never be handed.
    static std::string sealRaw(const std::string& plain, const SecretBytes& key) {
        // The layout base64(nonce ‖ tag ‖ ciphertext) is the one decrypt() takes apart; a fixed
        // nonce keeps the output reproducible for these checks.
        const std::string nonce(12, '\x42');
        std::string cipherText(plain.size(), '\0');
        unsigned char tag[16];
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
        int len = 0;
        EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                     reinterpret_cast<const unsigned char*>(nonce.data())),
                  1);
        EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipherText.data()), &len,
                                    reinterpret_cast<const unsigned char*>(plain.data()),
                                    static_cast<int>(plain.size())),
                  1);
        EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), tag, &len), 1);  // GCM writes nothing here
        // The 16-byte tag can only be read after finalising, and decrypt() must match it before
        // returning anything.
        EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag), 1);
        return base64Encode(nonce + std::string(reinterpret_cast<char*>(tag), 16) + cipherText);
    }

    // A single 32-byte key shared by every test in this fixture.
    const SecretBytes key_ = makeKey('a');
};

TEST_F(DocCryptoTest, RoundTripsTextAsOneLineOfBase64) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"ASCII", "hunter2"},
        {"non-ASCII", "P\xc3\xa4sswort \xe2\x9c\x93 \xf0\x9f\x94\x91"},
        {"embedded NUL", std::string("a\0b", 3)},
        {"long", std::string(5000, 'x')},
    };
    // Every case, including empty text and an embedded NUL, must survive encrypt then decrypt
    // unchanged, as a single base64 line with no spaces or line breaks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string secret = DocCrypto::encrypt(c.text, key_);
        // 12-byte nonce and 16-byte tag ahead of the ciphertext, then base64.
        EXPECT_EQ(secret.size(), (28 + c.text.size() + 2) / 3 * 4);
        EXPECT_EQ(secret.find_first_of("\r\n "), std::string::npos);
        EXPECT_EQ(DocCrypto::decrypt(secret, key_), c.text);
    }
    // For empty text, the 28 header bytes round up to 30, which is ten base64 groups, or 40
    // characters.
    EXPECT_EQ(DocCrypto::encrypt("", key_).size(), 40u);
}

// Each encrypt draws a new nonce, so the first 12 decoded bytes differ between the two results
// while both still decrypt.
TEST_F(DocCryptoTest, EncryptingTheSameTextTwiceGivesDifferentTextsThatBothDecrypt) {
    const std::string first = DocCrypto::encrypt("same", key_);
    const std::string second = DocCrypto::encrypt("same", key_);
    EXPECT_NE(first, second);
    EXPECT_NE(base64Decode(first)->substr(0, 12), base64Decode(second)->substr(0, 12));  // fresh nonce
    EXPECT_EQ(DocCrypto::decrypt(first, key_), "same");
    EXPECT_EQ(DocCrypto::decrypt(second, key_), "same");
}

// The raw secret is 12 nonce + 16 tag + 3 ciphertext bytes = 31. Flipping the lowest or highest
// bit of any one byte must make decrypt return nothing, because the GCM tag check covers all three
// parts.
TEST_F(DocCryptoTest, ChangingAnyByteOfNonceTagOrCiphertextGivesNothing) {
    const std::string secret = DocCrypto::encrypt("pw!", key_);
    const std::string raw = *base64Decode(secret);
    ASSERT_EQ(raw.size(), 31u);
    ASSERT_EQ(DocCrypto::decrypt(base64Encode(raw), key_), "pw!");  // re-encoding alone is harmless
    for (std::size_t i = 0; i < raw.size(); ++i) {
        for (unsigned char flip : {0x01, 0x80}) {
            SCOPED_TRACE("byte " + std::to_string(i) + " xor " + std::to_string(flip));
            std::string damaged = raw;
            damaged[i] = static_cast<char>(damaged[i] ^ flip);
            EXPECT_FALSE(DocCrypto::decrypt(base64Encode(damaged), key_).has_value());
        }
    }
}

// A missing or extra byte changes the ciphertext length and fails the tag check. Anything under 28
// bytes cannot even hold nonce and tag, and an empty secret is refused too.
TEST_F(DocCryptoTest, CutOrExtendedCiphertextGivesNothing) {
    const std::string raw = *base64Decode(DocCrypto::encrypt("password", key_));
    EXPECT_FALSE(DocCrypto::decrypt(base64Encode(raw.substr(0, raw.size() - 1)), key_).has_value());
    EXPECT_FALSE(DocCrypto::decrypt(base64Encode(raw + "x"), key_).has_value());
    // Shorter than nonce plus tag: nothing to open.
    EXPECT_FALSE(DocCrypto::decrypt(base64Encode(raw.substr(0, 27)), key_).has_value());
    EXPECT_FALSE(DocCrypto::decrypt("", key_).has_value());
}

// decrypt signals a bad key, whether wrong by one bit, 16 bytes long or empty, by returning no
// value rather than throwing; encrypt, by contrast, throws for a mis-sized key.
TEST_F(DocCryptoTest, WrongOrMisSizedKeyGivesNothing) {
    const std::string secret = DocCrypto::encrypt("password", key_);
    EXPECT_FALSE(DocCrypto::decrypt(secret, makeKey('b')).has_value());

    std::string almost(key_.view());
    almost[31] = static_cast<char>(almost[31] ^ 1);
    EXPECT_FALSE(DocCrypto::decrypt(secret, SecretBytes(almost)).has_value());
    EXPECT_FALSE(DocCrypto::decrypt(secret, SecretBytes(key_.view().substr(0, 16))).has_value());
    EXPECT_FALSE(DocCrypto::decrypt(secret, SecretBytes()).has_value());
}

TEST_F(DocCryptoTest, SecretTextThatIsNotStrictBase64GivesNothing) {
    // The 40-character secret ends in "==", so cutting one or two characters or adding more "="
    // breaks the strict padding rules.
    const std::string secret = DocCrypto::encrypt("", key_);  // 28 bytes, so it ends in "=="
    ASSERT_EQ(secret.substr(38), "==");
    ASSERT_EQ(DocCrypto::decrypt(secret, key_), "");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"trailing line break", secret + "\n"},
        {"trailing CRLF", secret + "\r\n"},
        {"trailing space", secret + " "},
        {"leading space", " " + secret},
        {"line break inside", secret.substr(0, 20) + "\n" + secret.substr(20)},
        {"missing padding", secret.substr(0, 38)},
        {"one pad char missing", secret.substr(0, 39)},
        {"extra padding", secret + "="},
        {"extra pad group", secret + "===="},
    };
    // decrypt relies on the strict base64 decoder, so any whitespace or padding error is refused
    // before any decryption is attempted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DocCrypto::decrypt(c.text, key_).has_value());
    }
}

TEST_F(DocCryptoTest, EncryptRefusesAKeyThatIsNot32Bytes) {
    // AES-128 and AES-192 key sizes (16, 24) are refused like any other size; only 32 bytes is
    // accepted, and the error message is fixed.
    for (std::size_t size : {0u, 16u, 24u, 31u, 33u}) {
        SCOPED_TRACE(size);
        const SecretBytes key(std::string(size, 'k'));
        try {
            DocCrypto::encrypt("text", key);
            ADD_FAILURE() << "no StoreError";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.message(), "The key has an invalid size for AES-GCM.");
        }
    }
}

// Plaintext sealed directly is repaired on decryption. A truncated sequence becomes one
// replacement character, while overlong forms, surrogates, code points above the maximum and
// invalid lead bytes become one per byte.
TEST_F(DocCryptoTest, InvalidUtf8PlaintextComesBackWithReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    const std::string valid = "ok \xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91 \xf4\x8f\xbf\xbf";  // up to U+10FFFF
    const struct {
        const char* name;
        std::string plain;
        std::string expected;
    } cases[] = {
        {"valid text is untouched", valid, valid},
        {"stray byte", "a\xff" "b", "a" + fffd + "b"},
        {"lone continuation byte", "a\x80", "a" + fffd},
        {"truncated sequence at the end", "a\xe2\x82", "a" + fffd},
        {"truncated sequence before ASCII", "\xe2\x82(", fffd + "("},
        {"truncated sequence before a valid one", "\xf0\x9f\xc3\xa9", fffd + "\xc3\xa9"},
        {"overlong encoding", "\xc0\xaf", fffd + fffd},
        {"overlong three-byte form", "\xe0\x80\xaf", fffd + fffd + fffd},
        {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"not a lead byte", "\xf8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocCrypto::decrypt(sealRaw(c.plain, key_), key_), c.expected);
    }
}

// Zero bytes gives an empty string; two 32-byte draws must have the asked size and differ from
// each other.
TEST_F(DocCryptoTest, RandomBytesHaveTheAskedSizeAndDiffer) {
    EXPECT_TRUE(DocCrypto::randomBytes(0).empty());
    const std::string a = DocCrypto::randomBytes(32);
    const std::string b = DocCrypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(b.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::string(32, '\0'));
}

}  // namespace
}  // namespace brivane
