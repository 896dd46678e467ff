// SPDX-License-Identifier: GPL-3.0-or-later
// scrypt (RFC 7914 section 6). Written here rather than taken from OpenSSL so the parameter
// checks and memory limits are ours; only PBKDF2-HMAC-SHA256 comes from OpenSSL.
#include "core/crypto/Scrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace brivane {

namespace {

constexpr std::uint64_t kMaxLength = 1ull << 20;
constexpr std::uint64_t kMaxBlocks = 1ull << 30;  // bound on p * r

// Heap words that are wiped before they are freed.
template <typename T>
class WipedArray {
public:
    explicit WipedArray(std::size_t count) : data_(std::make_unique_for_overwrite<T[]>(count)), count_(count) {}
    WipedArray(const WipedArray&) = delete;
    WipedArray& operator=(const WipedArray&) = delete;
    ~WipedArray() { OPENSSL_cleanse(data_.get(), count_ * sizeof(T)); }
    T* get() { return data_.get(); }

private:
    std::unique_ptr<T[]> data_;
    std::size_t count_;
};

inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// t = salsa20/8(t ^ a ^ b), written to t and out. Passing the same block as a and b is not
// allowed; callers without a second block pass a zero one via the two-argument overload.
// The state lives in locals so the compiler keeps it in registers.
template <bool kTwoInputs>
inline void salsaXor(std::uint32_t* __restrict t, const std::uint32_t* __restrict a,
                     const std::uint32_t* __restrict b, std::uint32_t* __restrict out) {
    std::uint32_t in[16];
    for (int i = 0; i < 16; ++i) in[i] = kTwoInputs ? (t[i] ^ a[i] ^ b[i]) : (t[i] ^ a[i]);

    std::uint32_t x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3], x4 = in[4], x5 = in[5], x6 = in[6],
                  x7 = in[7], x8 = in[8], x9 = in[9], x10 = in[10], x11 = in[11], x12 = in[12], x13 = in[13],
                  x14 = in[14], x15 = in[15];
    for (int i = 0; i < 8; i += 2) {
        // Columns.
        x4 ^= rotl(x0 + x12, 7);
        x8 ^= rotl(x4 + x0, 9);
        x12 ^= rotl(x8 + x4, 13);
        x0 ^= rotl(x12 + x8, 18);
        x9 ^= rotl(x5 + x1, 7);
        x13 ^= rotl(x9 + x5, 9);
        x1 ^= rotl(x13 + x9, 13);
        x5 ^= rotl(x1 + x13, 18);
        x14 ^= rotl(x10 + x6, 7);
        x2 ^= rotl(x14 + x10, 9);
        x6 ^= rotl(x2 + x14, 13);
        x10 ^= rotl(x6 + x2, 18);
        x3 ^= rotl(x15 + x11, 7);
        x7 ^= rotl(x3 + x15, 9);
        x11 ^= rotl(x7 + x3, 13);
        x15 ^= rotl(x11 + x7, 18);
        // Rows.
        x1 ^= rotl(x0 + x3, 7);
        x2 ^= rotl(x1 + x0, 9);
        x3 ^= rotl(x2 + x1, 13);
        x0 ^= rotl(x3 + x2, 18);
        x6 ^= rotl(x5 + x4, 7);
        x7 ^= rotl(x6 + x5, 9);
        x4 ^= rotl(x7 + x6, 13);
        x5 ^= rotl(x4 + x7, 18);
        x11 ^= rotl(x10 + x9, 7);
        x8 ^= rotl(x11 + x10, 9);
        x9 ^= rotl(x8 + x11, 13);
        x10 ^= rotl(x9 + x8, 18);
        x12 ^= rotl(x15 + x14, 7);
        x13 ^= rotl(x12 + x15, 9);
        x14 ^= rotl(x13 + x12, 13);
        x15 ^= rotl(x14 + x13, 18);
    }
    const std::uint32_t x[16] = {x0, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11, x12, x13, x14, x15};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t v = in[i] + x[i];
        t[i] = v;
        out[i] = v;
    }
}

// out = BlockMix(in) when v is null, BlockMix(in ^ v) otherwise; the XOR with V is folded in
// so the second ROMix loop makes one pass over each block instead of two.
template <bool kWithV>
inline void blockMix(const std::uint32_t* __restrict in, const std::uint32_t* __restrict v,
                     std::uint32_t* __restrict out, std::size_t r) {
    std::uint32_t t[16];
    const std::size_t last = 16 * (2 * r - 1);
    for (int i = 0; i < 16; ++i) t[i] = kWithV ? (in[last + i] ^ v[last + i]) : in[last + i];

    // Even sub-blocks go to the first half of the output, odd ones to the second.
    for (std::size_t k = 0; k < 2 * r; k += 2) {
        std::uint32_t* even = out + 16 * (k / 2);
        std::uint32_t* odd = out + 16 * (r + k / 2);
        if constexpr (kWithV) {
            salsaXor<true>(t, in + 16 * k, v + 16 * k, even);
            salsaXor<true>(t, in + 16 * (k + 1), v + 16 * (k + 1), odd);
        } else {
            salsaXor<false>(t, in + 16 * k, nullptr, even);
            salsaXor<false>(t, in + 16 * (k + 1), nullptr, odd);
        }
    }
}

inline std::uint32_t loadLe(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline void storeLe(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// ROMix on one 128*r byte block, in place. x, y and v are scratch reused across blocks.
void roMix(unsigned char* block, std::size_t r, std::size_t n, std::uint32_t* x, std::uint32_t* y,
           std::uint32_t* v) {
    const std::size_t words = 32 * r;
    for (std::size_t i = 0; i < words; ++i) x[i] = loadLe(block + 4 * i);

    // V[j] = X; X = BlockMix(X). Each step writes straight into the next V slot, so nothing is
    // copied except the first block.
    std::memcpy(v, x, words * sizeof(std::uint32_t));
    for (std::size_t j = 1; j < n; ++j) blockMix<false>(v + (j - 1) * words, nullptr, v + j * words, r);
    blockMix<false>(v + (n - 1) * words, nullptr, x, r);

    // X = BlockMix(X ^ V[Integerify(X) mod N]); X and Y swap roles each step.
    const std::size_t mask = n - 1;
    const std::size_t last = 16 * (2 * r - 1);
    std::uint32_t* in = x;
    std::uint32_t* out = y;
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t k = in[last] & mask;
        blockMix<true>(in, v + k * words, out, r);
        std::uint32_t* tmp = in;
        in = out;
        out = tmp;
    }

    for (std::size_t i = 0; i < words; ++i) storeLe(block + 4 * i, in[i]);
}

bool isPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Checks the untrusted parameters; all arithmetic is overflow-checked.
bool parametersAllowed(std::uint64_t n, std::uint64_t r, std::uint64_t p, std::size_t length) {
    if (!isPowerOfTwo(n) || n > Scrypt::kMaxN) return false;
    if (r == 0 || p == 0 || r >= kMaxBlocks || p >= kMaxBlocks) return false;
    if (r * p >= kMaxBlocks) return false;  // both below 2^30, cannot overflow
    if (n * r * p > Scrypt::kMaxWork) return false;  // n below 2^21 and r * p below 2^30
    if (length == 0 || length > kMaxLength) return false;

    std::uint64_t vBytes = 0, bBytes = 0, xyBytes = 0, total = 0;
    if (__builtin_mul_overflow(128 * r, n, &vBytes)) return false;
    if (__builtin_mul_overflow(128 * r, p, &bBytes)) return false;
    if (__builtin_mul_overflow(256, r, &xyBytes)) return false;
    if (__builtin_add_overflow(vBytes, bBytes, &total)) return false;
    if (__builtin_add_overflow(total, xyBytes, &total)) return false;
    return total <= Scrypt::kMaxMemory;
}

}  // namespace

std::optional<SecretBytes> Scrypt::derive(std::string_view password, std::string_view salt, std::uint64_t n,
                                          std::uint64_t r, std::uint64_t p, std::size_t length) {
    if (!parametersAllowed(n, r, p, length)) return std::nullopt;
    constexpr auto kIntMax = static_cast<std::size_t>(INT_MAX);
    if (password.size() > kIntMax || salt.size() > kIntMax) return std::nullopt;

    const std::size_t blockBytes = 128 * r;
    const std::size_t bBytes = blockBytes * p;  // below kMaxMemory, so it fits an int
    const std::size_t words = 32 * r;
    try {
        WipedArray<unsigned char> b(bBytes);
        WipedArray<std::uint32_t> x(words);
        WipedArray<std::uint32_t> y(words);
        WipedArray<std::uint32_t> v(words * n);

        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                              reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 1,
                              EVP_sha256(), static_cast<int>(bBytes), b.get()) != 1)
            return std::nullopt;

        for (std::size_t i = 0; i < p; ++i) roMix(b.get() + i * blockBytes, r, n, x.get(), y.get(), v.get());

        SecretBytes key;
        key.resize(length);
        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), b.get(), static_cast<int>(bBytes), 1,
                              EVP_sha256(), static_cast<int>(length), key.data()) != 1)
            return std::nullopt;
        return key;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace brivane
