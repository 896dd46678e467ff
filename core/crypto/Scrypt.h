// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// scrypt (RFC 7914) for workspace and master passwords. Parameters may come from files, so they
// are checked: anything out of bounds gives no key, which callers read as a wrong password.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/crypto/SecretBytes.h"

namespace brivane {

class Scrypt {
public:
    static constexpr std::uint64_t kMaxN = 1ull << 20;
    static constexpr std::uint64_t kMaxMemory = 1ull << 30;  // bytes of V, B, X and Y together

    static std::optional<SecretBytes> derive(std::string_view password, std::string_view salt, std::uint64_t n,
                                             std::uint64_t r, std::uint64_t p, std::size_t length);
};

}  // namespace brivane
