// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/crypto/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivane {
namespace {

// Each case is checked in both directions. The seven standard vectors cover input lengths 0 to 6:
// one leftover byte gives two characters plus "==", two give three plus "=", and a full group of
// three gives four with no padding.
TEST(Base64Test, EncodesAndDecodesTheRfc4648Vectors) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // The last two alphabet characters and bytes that are not text.
        {"\xfb\xff\xbf", "+/+/"},
        {std::string("\0\0", 2), "AAA="},
        {"\xff", "/w=="},
    };
    for (const auto& c : cases) {
        // The trace uses the encoded text because the raw bytes may not print.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        EXPECT_EQ(base64Decode(c.text), c.bytes);
    }
}

// 255 bytes is a multiple of three and needs no padding, while 256 leaves one byte over and ends
// in "=="; that gives 340 and 344 characters, which must stay unbroken by line feeds.
TEST(Base64Test, RoundTripsEveryByteValueOnOneLine) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    for (std::size_t length : {255u, 256u}) {  // both padding shapes over a long input
        const std::string input = bytes.substr(0, length);
        const std::string text = base64Encode(input);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(base64Decode(text), input);
    }
}

// Decoding is strict. The length must be a multiple of four, padding may appear only at the end of
// the last group, only the standard alphabet is allowed, no whitespace or other bytes are
// accepted, and the unused low bits of the last data character must be zero ("Zh==" differs from
// "Zg==" only there).
TEST(Base64Test, RejectsAnythingButTheCanonicalForm) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"missing padding", "Zg"},
        {"one pad char missing", "Zg="},
        {"extra pad char", "Zg==="},
        {"extra pad group", "Zm9v===="},
        {"three pad chars", "Z==="},
        {"only padding", "===="},
        {"padding not at the end", "Zg==Zm9v"},
        {"pad in the middle of a group", "Zm=v"},
        {"pad before data in the last group", "Z=g="},
        {"trailing line break", "Zm9v\n"},
        {"line break inside a group", "Zm9v\nZm9"},
        {"trailing CRLF in place of padding", "Zg\r\n"},
        {"leading space", " Zm9v"},
        {"space inside a group", "Zm 9"},
        {"url-safe minus", "Zm9-"},
        {"url-safe underscore", "Zm9_"},
        {"NUL byte", std::string("Zm\0v", 4)},
        {"non-ASCII byte", "Zm9\xc3"},
        {"leftover bits after one byte", "Zh=="},
        {"leftover bits after two bytes", "Zm9="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(base64Decode(c.text).has_value());
    }
}

}  // namespace
}  // namespace brivane
