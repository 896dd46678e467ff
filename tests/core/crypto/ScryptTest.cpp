// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/crypto/Scrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace brivane {
namespace {

// Writes each byte as two lowercase digits, high nibble first; for example, byte 171 gives "ab".
std::string toHex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The scrypt cost N, block size r, parallelism p, and the wanted key length in bytes.
struct Params {
    std::uint64_t n, r, p;
    std::size_t length;
};

// Checks derive() against the published scrypt vectors, comparing hex strings so that a failure
// prints readably.
TEST(ScryptTest, DerivesTheRfc7914TestVectors) {
    struct Case {
        const char* password;
        const char* salt;
        Params params;
        const char* expectedHex;
    };
    const std::vector<Case> cases = {
        {"", "", {16, 1, 1, 64},
         "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
         "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
        {"password", "NaCl", {1024, 8, 16, 64},
         "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
         "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
        {"pleaseletmein", "SodiumChloride", {16384, 8, 1, 64},
         "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
         "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.salt);
        const auto key = Scrypt::derive(c.password, c.salt, c.params.n, c.params.r, c.params.p, c.params.length);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(toHex(key->view()), c.expectedHex);
    }
}

// Here N·r·p is 65536·8·4 = 2^21 and is accepted; the "work just past the bound" case below raises
// p to 5 and is refused.
TEST(ScryptTest, AcceptsWorkUpToEightTimesTheParametersWeWrite) {
    EXPECT_TRUE(Scrypt::derive("pw", "salt", std::uint64_t{1} << 16, 8, 4, 32).has_value());
}

TEST(ScryptTest, RefusesTheLargestRfcVectorBecauseItNeedsMoreThanTheMemoryCap) {
    // N = 2^20 is allowed on its own, but with r = 8 V alone is 1 GiB and B, X, Y push it over.
    EXPECT_FALSE(Scrypt::derive("pleaseletmein", "SodiumChloride", 1048576, 8, 1, 64).has_value());
}

// RFC 7914 written out word for word, slow and obvious. OpenSSL refuses N = 1, so this is the
// reference there; for every other N it is itself checked against OpenSSL first.
std::string literalScrypt(const std::string& password, const std::string& salt, Params params) {
    using Block = std::vector<std::uint32_t>;
    // PBKDF2-HMAC-SHA256 with one iteration and the password as key; it is used both to expand the
    // salt into B and to compress B into the final key.
    auto pbkdf2 = [&](const std::string& s, std::size_t length) {
        std::string out(length, '\0');
        EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                    reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()), 1,
                                    EVP_sha256(), static_cast<int>(length),
                                    reinterpret_cast<unsigned char*>(out.data())),
                  1);
        return out;
    };
    // Shift counts used are 7, 9, 13 and 18, so 32 - b is never 32 and the right shift stays
    // defined.
    auto rotl = [](std::uint32_t a, int b) { return (a << b) | (a >> (32 - b)); };
    // Salsa20/8: four double rounds of column then row quarter-rounds give eight rounds, and the
    // input words are added back at the end.
    auto salsa = [&](std::uint32_t* b) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = b[i];
        auto quarter = [&](int a, int bb, int c, int d) {
            x[bb] ^= rotl(x[a] + x[d], 7);
            x[c] ^= rotl(x[bb] + x[a], 9);
            x[d] ^= rotl(x[c] + x[bb], 13);
            x[a] ^= rotl(x[d] + x[c], 18);
        };
        for (int i = 0; i < 4; ++i) {
            quarter(0, 4, 8, 12);  // columns
            quarter(5, 9, 13, 1);
            quarter(10, 14, 2, 6);
            quarter(15, 3, 7, 11);
            quarter(0, 1, 2, 3);  // rows
            quarter(5, 6, 7, 4);
            quarter(10, 11, 8, 9);
            quarter(15, 12, 13, 14);
        }
        for (int i = 0; i < 16; ++i) b[i] += x[i];
    };
    const std::size_t r = params.r;
    // Starts from the last 64-byte sub-block, XORs in each sub-block in turn and mixes it.
    // Even-indexed results go to the first half and odd ones to the second; with r = 2, steps 0,
    // 1, 2, 3 land at slots 0, 2, 1, 3.
    auto blockMix = [&](const Block& in) {
        Block out(in.size());
        std::uint32_t t[16];
        std::copy_n(in.begin() + 16 * (2 * r - 1), 16, t);
        for (std::size_t i = 0; i < 2 * r; ++i) {
            for (int w = 0; w < 16; ++w) t[w] ^= in[16 * i + w];
            salsa(t);
            const std::size_t at = i % 2 == 0 ? i / 2 : r + i / 2;
            std::copy_n(t, 16, out.begin() + 16 * at);
        }
        return out;
    };

    // B holds p independent blocks of 128·r bytes each, and each block is run through ROMix in
    // place.
    std::string b = pbkdf2(salt, params.p * 128 * r);
    for (std::size_t i = 0; i < params.p; ++i) {
        unsigned char* block = reinterpret_cast<unsigned char*>(b.data()) + i * 128 * r;
        Block x(32 * r);
        // Bytes are read as little-endian 32-bit words, as scrypt defines them.
        for (std::size_t w = 0; w < x.size(); ++w)
            x[w] = std::uint32_t(block[4 * w]) | std::uint32_t(block[4 * w + 1]) << 8 |
                   std::uint32_t(block[4 * w + 2]) << 16 | std::uint32_t(block[4 * w + 3]) << 24;
        std::vector<Block> v;
        // The first pass stores N successive states, which is the table whose size the memory cap
        // bounds.
        for (std::uint64_t j = 0; j < params.n; ++j) {
            v.push_back(x);
            x = blockMix(x);
        }
        for (std::uint64_t j = 0; j < params.n; ++j) {
            // The index is the first word of the last 64-byte sub-block modulo N; with N = 1 it is
            // always 0.
            const Block& chosen = v[x[16 * (2 * r - 1)] % params.n];
            for (std::size_t w = 0; w < x.size(); ++w) x[w] ^= chosen[w];
            x = blockMix(x);
        }
        // Words are written back little-endian into B before the final PBKDF2.
        for (std::size_t w = 0; w < x.size(); ++w)
            for (int k = 0; k < 4; ++k) block[4 * w + k] = static_cast<unsigned char>(x[w] >> (8 * k));
    }
    return pbkdf2(b, params.length);
}

std::string openSslScrypt(const std::string& password, const std::string& salt, Params params) {
    std::string out(params.length, '\0');
    // The memory limit is set to 2^30 bytes (1 GiB), which is the cap the large parameter cases
    // below are measured against.
    EXPECT_EQ(EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                             salt.size(), params.n, params.r, params.p, std::uint64_t{1} << 30,
                             reinterpret_cast<unsigned char*>(out.data()), out.size()),
              1);
    return out;
}

TEST(ScryptTest, MatchesIndependentImplementationsForSmallAndEdgeParameters) {
    struct Case {
        const char* name;
        std::string password;
        std::string salt;
        Params params;
    };
    const std::vector<Case> cases = {
        {"N=1 picks block 0 every time", "pw", "salt", {1, 1, 1, 32}},
        {"N=1 with several blocks", "pw", "salt", {1, 3, 2, 48}},
        {"N=2", "pw", "salt", {2, 1, 1, 32}},
        {"several parallel blocks reuse the scratch", "secret", "0123456789abcdef", {16, 2, 4, 64}},
        {"odd r and an odd key length", "x", "y", {64, 3, 3, 97}},
        {"one byte key", "pass", "salt", {32, 1, 1, 1}},
        {"binary password and salt", std::string("a\0b\xff", 4), std::string("\0\x80\x01", 3), {128, 2, 2, 33}},
        {"longest key", "pw", "salt", {2, 1, 1, std::size_t{1} << 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = Scrypt::derive(c.password, c.salt, c.params.n, c.params.r, c.params.p, c.params.length);
        ASSERT_TRUE(key.has_value());
        ASSERT_EQ(key->size(), c.params.length);

        const std::string expected = literalScrypt(c.password, c.salt, c.params);
        // OpenSSL is consulted only for N of 2 or more, checking the literal version before it
        // serves as the reference; for N = 1 the literal version is the only reference.
        if (c.params.n >= 2) {
            ASSERT_TRUE(expected == openSslScrypt(c.password, c.salt, c.params));
        }
        EXPECT_TRUE(key->view() == expected);  // not EXPECT_EQ: a 1 MiB diff message is no help
    }
}

TEST(ScryptTest, RefusesOutOfBoundsParameters) {
    // 2^62 squared overflows 64 bits, so the r·p check must not rely on a plain product.
    constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
    // With N = 2^20 and r = 1, V is 128 MiB and this p makes B 896 MiB: exactly 1 GiB together.
    constexpr std::uint64_t kPFillingTheCap = (std::uint64_t{1} << 23) - (std::uint64_t{1} << 20);
    // B is 128·r·p bytes and V is 128·r·N bytes. For example, r = 2^14 and p = 2^15 make B 2^36
    // bytes, far over 1 GiB, and r·p = 2^30 is refused even though memory is not the reason.
    const struct {
        const char* name;
        Params params;
    } cases[] = {
        {"N zero", {0, 1, 1, 32}},
        {"N not a power of two", {3, 1, 1, 32}},
        {"N one less than a power of two", {1023, 1, 1, 32}},
        {"N above 2^20", {std::uint64_t{1} << 21, 1, 1, 32}},
        {"N with the top bit set", {std::uint64_t{1} << 63, 1, 1, 32}},
        {"r zero", {16, 0, 1, 32}},
        {"p zero", {16, 1, 0, 32}},
        {"r times p reaches 2^30", {2, std::uint64_t{1} << 15, std::uint64_t{1} << 15, 32}},
        {"r times p overflows 64 bits", {2, kHuge, kHuge, 32}},
        {"huge r alone", {2, kHuge, 1, 32}},
        {"huge p alone", {2, 1, kHuge, 32}},
        {"N times r over the memory cap", {std::uint64_t{1} << 16, std::uint64_t{1} << 20, 1, 32}},
        {"X and Y tip V plus B over the cap", {std::uint64_t{1} << 20, 1, kPFillingTheCap, 32}},
        {"B over the memory cap", {2, std::uint64_t{1} << 14, std::uint64_t{1} << 15, 32}},
        {"key length zero", {16, 1, 1, 0}},
        {"key length above 2^20", {16, 1, 1, (std::size_t{1} << 20) + 1}},
        // Memory stays small, but the work (N * r * p) is more than 8 times what we write.
        {"work of weeks: N 2^20, r 1, p 2^22", {std::uint64_t{1} << 20, 1, std::uint64_t{1} << 22, 32}},
        {"work just past the bound", {std::uint64_t{1} << 16, 8, 5, 32}},
    };
    // Every out-of-range input makes derive() return no value rather than throw; key lengths must
    // lie between 1 and 2^20 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Scrypt::derive("pw", "salt", c.params.n, c.params.r, c.params.p, c.params.length).has_value());
    }
}

}  // namespace
}  // namespace brivane
