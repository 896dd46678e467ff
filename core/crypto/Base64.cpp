// SPDX-License-Identifier: GPL-3.0-or-later
// Base64 by hand: OpenSSL's decoder skips whitespace and accepts non-canonical endings, and the
// secret text must have exactly one spelling.
#include "core/crypto/Base64.h"

#include <array>
#include <cstdint>

namespace brivane {

namespace {

// Encodes bytes as standard base64 and decodes it back, both using one alphabet. The encoder
// indexes the alphabet with 6-bit groups, and the decoder looks characters up in a 256-entry
// reverse table built from it at compile time. Decoding rejects rather than repairs: a wrong
// length, a foreign character, misplaced padding or nonzero leftover bits all give nullopt, so
// each byte string has only one accepted text.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kInvalid = -1;

// Every byte outside the alphabet, '=' included, maps to kInvalid, so the decoder needs only one
// check per character.
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Each started 3-byte group becomes 4 characters; for example, 4 bytes reserve (4 + 2) / 3 * 4
    // = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                                std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives 8 bits: two characters carry 6 and 2 of them, with the low 4 bits
    // zero, then two '=' follow.
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // The encoder always pads, so an unpadded "QQ" is rejected here.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool lastGroup = i + 4 == text.size();
        // Padding is only allowed as the final one or two characters.
        int pad = 0;
        // An '=' anywhere other than the padding slots reaches the table lookup and fails as
        // invalid; "A=B=" gives pad 1, then fails on its second character.
        if (lastGroup && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;

        std::uint32_t v = 0;
        for (int j = 0; j < 4 - pad; ++j) {
            const std::int8_t d = kDecode[static_cast<unsigned char>(text[i + j])];
            if (d == kInvalid) return std::nullopt;
            // Character j fills bits 23-6j down to 18-6j, rebuilding the 24-bit group.
            v |= std::uint32_t(d) << (18 - 6 * j);
        }
        out += static_cast<char>((v >> 16) & 0xff);
        if (pad == 2) {
            // For example, "QQ==" gives v = 0x410000 and the byte 'A', but "QR==" gives 0x411000
            // and is refused, though its top byte is the same.
            if ((v & 0xffff) != 0) return std::nullopt;  // leftover bits must be zero
        } else {
            out += static_cast<char>((v >> 8) & 0xff);
            if (pad == 1) {
                if ((v & 0xff) != 0) return std::nullopt;
            } else {
                out += static_cast<char>(v & 0xff);
            }
        }
    }
    return out;
}

}  // namespace brivane
