// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// scrypt (RFC 7914) for workspace and master passwords. Parameters may come from files, so they
// are checked, for memory and for work: anything out of bounds gives no key at once, which
// callers read as a wrong password.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/crypto/SecretBytes.h"

namespace brivane {

class Scrypt {
public:
    static constexpr std::uint64_t kMaxN = 1ull << 20;
    static constexpr std::uint64_t kMaxMemory = 1ull << 30;  // bytes of V, B, X and Y together
    // Bound on N * r * p, the work of one derivation: 8 times the parameters we write
    // (N 32768, r 8, p 1), so a file cannot keep the main thread busy for more than a moment.
    static constexpr std::uint64_t kMaxWork = 8ull * 32768 * 8;

    static std::optional<SecretBytes> derive(std::string_view password, std::string_view salt, std::uint64_t n,
                                             std::uint64_t r, std::uint64_t p, std::size_t length);
};

}  // namespace brivane
