// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes of a key or password: zeroed when destroyed, never printed.
#include <openssl/crypto.h>

#include <string>
#include <string_view>
#include <utility>

namespace brivane {

// Holds key or password bytes in a std::string and runs OPENSSL_cleanse over them before the
// string is cleared, both on destruction and whenever the contents are replaced.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit SecretBytes(std::string_view bytes) : bytes_(bytes) {}
    SecretBytes(const SecretBytes&) = default;
    // The old contents are cleansed before the copy is written over them.
    SecretBytes& operator=(const SecretBytes& other) {
        if (this != &other) {
            wipe();
            bytes_ = other.bytes_;
        }
        return *this;
    }
    // The source is wiped after the move, so any bytes the moved-from string still holds up to its
    // size are cleansed.
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.wipe(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            bytes_ = std::move(other.bytes_);
            other.wipe();
        }
        return *this;
    }
    ~SecretBytes() { wipe(); }

    std::string_view view() const { return bytes_; }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.data()); }
    unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    void resize(std::size_t n) { bytes_.resize(n); }
    bool operator==(const SecretBytes& other) const {
        // Sizes are compared first. Contents of equal size go through CRYPTO_memcmp, whose time
        // does not depend on where the bytes first differ.
        return bytes_.size() == other.bytes_.size() && CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), bytes_.size()) == 0;
    }

private:
    void wipe() {
        if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
        bytes_.clear();
    }
    std::string bytes_;
};

}  // namespace brivane
