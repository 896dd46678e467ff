// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/importers/ImportText.h"

#include <glib.h>

#include <limits>
#include <memory>

#include "core/util/Utf8.h"

namespace brivane::importers {
namespace {

// The result of decoding at one position. On failure `length` is the number of bytes to skip,
// which is at least 1, so a caller always advances.
struct Utf8Step {
    char32_t codePoint = 0;
    std::size_t length = 1;  // of the character, or of the maximal invalid subpart
    bool valid = false;
};

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// One character at `at`, with the ranges of well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF). An ill-formed sequence reports its maximal subpart, so a replacement
// character stands for each such part as other decoders do.
Utf8Step stepUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t trailing = 0;
    // Only the first trailing byte has a narrowed range. These bounds exclude overlong forms after
    // E0 and F0, surrogates after ED, and values past U+10FFFF after F4.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first trailing byte
    char32_t value = 0;
    if (inRange(lead, 0xC2, 0xDF)) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        trailing = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        trailing = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray continuation bytes are invalid as a lead, and one byte is
        // consumed.
        return {};
    }
    for (std::size_t i = 1; i <= trailing; ++i) {
        // A sequence cut short or broken at trailing byte i reports length i, so the byte that
        // broke it is read again as a new lead. The bytes E2 41 give an invalid step of 1, then
        // 'A'.
        if (at + i >= text.size()) return {0, i, false};
        const unsigned char next = byte(at + i);
        if (!(i == 1 ? inRange(next, low, high) : inRange(next, 0x80, 0xBF))) return {0, i, false};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, trailing + 1, true};
}

bool isTrimmable(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// iconv's "UTF-16" takes the byte order from a byte-order mark, drops the mark, and reads
// big-endian without one. Odd lengths and unpaired surrogates fail.
std::optional<std::string> decodeUtf16(std::string_view bytes) {
    gsize written = 0;
    GError* error = nullptr;
    std::unique_ptr<gchar, decltype(&g_free)> out(
        g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "UTF-16", nullptr, &written, &error),
        &g_free);
    // Either an error or a null result counts as failure, and no partial output is used.
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (!out) return std::nullopt;
    return std::string(out.get(), written);
}

}  // namespace

std::string decodeFileText(std::string_view bytes) {
    // NUL is excluded because ASCII-range UTF-16 text is also valid UTF-8 with NUL bytes between
    // the letters; such files must go to the UTF-16 decoder.
    if (bytes.find('\0') == std::string_view::npos && isValidUtf8(bytes)) {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        return std::string(bytes);
    }
    if (auto text = decodeUtf16(bytes)) return *text;
    // The bytes are repaired only when neither reading works.
    return sanitizeUtf8(bytes);
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A line is added only when it is non-empty. This drops blank lines and also makes "\r\n" act
    // as a single break.
    const auto endLine = [&](std::size_t at, std::size_t breakLength) {
        if (at > start) lines.push_back(text.substr(start, at - start));
        start = at + breakLength;
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::size_t breakLength = 0;
        // Only these multi-byte sequences are checked; any other byte, invalid or not, stays
        // inside its line.
        if (byte >= 0x0A && byte <= 0x0D)
            breakLength = 1;
        else if (byte == 0xC2 && text.substr(at, 2) == "\u0085")
            breakLength = 2;
        else if (byte == 0xE2 && (text.substr(at, 3) == "\u2028" || text.substr(at, 3) == "\u2029"))
            breakLength = 3;
        if (breakLength) {
            endLine(at, breakLength);
            at += breakLength;
        } else {
            ++at;
        }
    }
    // Flushes the text after the last break; a break length of 0 leaves nothing to skip.
    endLine(text.size(), 0);
    return lines;
}

std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        const Utf8Step step = stepUtf8(text, 0);
        // Trimming stops at the first invalid sequence, so malformed bytes are never removed.
        if (!step.valid || !isTrimmable(step.codePoint)) break;
        text.remove_prefix(step.length);
    }
    while (!text.empty()) {
        // Back up to the lead byte of the last character.
        std::size_t start = text.size() - 1;
        // At most three continuation bytes are stepped over, the longest tail a valid character
        // can have.
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const Utf8Step step = stepUtf8(text, start);
        // A step that does not end exactly at the end of the text means the tail is a broken
        // sequence, which is left in place.
        if (!step.valid || start + step.length != text.size() || !isTrimmable(step.codePoint)) break;
        text.remove_suffix(step.length);
    }
    return text;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Empty text, or a sign on its own, gives nothing.
    if (text.empty()) return std::nullopt;
    // The negative range reaches 2^63, one past the positive limit. So "-9223372036854775808"
    // parses while "9223372036854775808" fails.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The check runs before multiplying, keeping magnitude * 10 + digit within `limit` so the
        // unsigned value never wraps.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // 2^63 cannot be negated as an int64, so the minimum is returned directly.
    if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
}

}  // namespace brivane::importers
