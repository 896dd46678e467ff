// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256 fed piece by piece (a download as it streams, a file as it is read), written as 64
// lower-case hex digits.
#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    // The digest of everything fed so far; the object is spent afterwards.
    std::string hex();

    // The digest of a file's content (a link is followed); none when it can't be read.
    static std::optional<std::string> ofFile(const std::filesystem::path& file);

private:
    struct Free {
        void operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
};

}  // namespace brivane
