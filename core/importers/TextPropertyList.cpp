// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/importers/TextPropertyList.h"

#include "core/util/Utf8.h"

namespace brivane::importers {
namespace {

// Bounds the nesting of dictionaries and lists, so deeply nested input fails rather than recursing
// without limit.
constexpr int kMaxDepth = 64;

// The characters allowed in an unquoted string; a bare string must hold at least one of them.
bool isBareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A recursive-descent reader over `t_` with a single cursor `i_`. Every method moves the cursor
// forward and returns false on malformed text. Only the text-valued members of the top dictionary
// are collected; nested values are checked and then dropped.
class Parser {
public:
    explicit Parser(std::string_view text) : t_(text) {}

    std::optional<std::map<std::string, std::string>> topLevel() {
        std::map<std::string, std::string> members;
        if (!skip()) return std::nullopt;
        const bool braced = t_[i_] == '{';
        if (braced) ++i_;
        if (!dictionary(&members, braced ? '}' : '\0', 1)) return std::nullopt;
        if (skip() || failed_) return std::nullopt;  // text after the top level, or an open comment
        return members;
    }

private:
    // Skips white space and comments; false at the end of the text.
    bool skip() {
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (t_.substr(i_, 2) == "//") {
                const std::size_t end = t_.find('\n', i_);
                i_ = end == std::string_view::npos ? t_.size() : end + 1;
            } else if (t_.substr(i_, 2) == "/*") {
                const std::size_t end = t_.find("*/", i_ + 2);
                // An unclosed comment sets failed_ and jumps to the end. Callers then see only the
                // end of the text, and topLevel rejects it through failed_.
                if (end == std::string_view::npos) {
                    failed_ = true;
                    i_ = t_.size();
                } else {
                    i_ = end + 2;
                }
            } else {
                return true;
            }
        }
        return false;
    }

    // Members up to `close` ('\0': the end of the text). Text values go into `members` when given.
    bool dictionary(std::map<std::string, std::string>* members, char close, int depth) {
        for (;;) {
            if (!skip()) return close == '\0' && !failed_;
            if (t_[i_] == close) {
                ++i_;
                return true;
            }
            std::string key;
            // The key may be bare or quoted.
            if (!string(key)) return false;
            if (!skip()) return false;
            std::string text;
            bool isText = true;
            if (t_[i_] == ';') {
                text = key;  // "key;" stands for "key = key;"
            } else {
                if (t_[i_] != '=') return false;
                ++i_;
                if (!value(text, isText, depth)) return false;
                if (!skip()) return false;
            }
            // A later member with the same key replaces an earlier one, and a non-text value
            // removes it, so only members with string values remain.
            if (members) {
                if (isText)
                    (*members)[key] = text;
                else
                    members->erase(key);
            }
            // Each member ends with ';', except that the last one may leave it out before the
            // closing brace.
            if (t_[i_] == ';')
                ++i_;
            else if (t_[i_] != close)
                return false;
        }
    }

    // Elements are comma-separated values of any kind, and a trailing comma is allowed. `first`
    // stops a leading comma from being accepted.
    bool list(int depth) {
        for (bool first = true;; first = false) {
            if (!skip()) return false;
            if (t_[i_] == ')') {
                ++i_;
                return true;
            }
            if (!first) {
                if (t_[i_] != ',') return false;
                ++i_;
                if (!skip()) return false;
                if (t_[i_] == ')') {  // a comma after the last element
                    ++i_;
                    return true;
                }
            }
            std::string ignored;
            bool isText = false;
            if (!value(ignored, isText, depth)) return false;
        }
    }

    // Hex digits up to '>', with white space anywhere among them. The count must be even, so
    // "<0fa>" fails, and reaching the end of the text without '>' fails too.
    bool data() {
        std::size_t digits = 0;
        for (; i_ < t_.size(); ++i_) {
            const char c = t_[i_];
            if (c == '>') {
                ++i_;
                return digits % 2 == 0;
            }
            if (hexValue(c) >= 0)
                ++digits;
            else if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return false;
        }
        return false;
    }

    bool value(std::string& text, bool& isText, int depth) {
        if (!skip()) return false;
        const char c = t_[i_];
        isText = false;
        if (c == '{' || c == '(') {
            // The depth check comes before either kind of container is entered.
            if (depth >= kMaxDepth) return false;
            ++i_;
            return c == '{' ? dictionary(nullptr, '}', depth + 1) : list(depth + 1);
        }
        if (c == '<') {
            ++i_;
            return data();
        }
        isText = true;
        return string(text);
    }

    bool string(std::string& out) {
        // Bare strings run until a character that is not allowed bare. Quoted strings accept
        // either quote and end only at the same kind.
        const char quote = t_[i_];
        if (quote != '"' && quote != '\'') {
            const std::size_t start = i_;
            while (i_ < t_.size() && isBareChar(t_[i_])) ++i_;
            out.assign(t_.substr(start, i_ - start));
            return i_ > start;
        }
        ++i_;
        // \U takes up to four hex digits as one UTF-16 unit, and a high unit waits for a low one.
        // \UD800\UDC00 gives U+10000, and any unpaired half becomes U+FFFD.
        char32_t pendingHigh = 0;  // a \U escape of a high surrogate waiting for its partner
        auto flushHigh = [&] {
            if (pendingHigh) appendUtf8(out, 0xFFFD);
            pendingHigh = 0;
        };
        while (i_ < t_.size()) {
            const char c = t_[i_++];
            if (c == quote) {
                flushHigh();
                return true;
            }
            if (c != '\\') {
                flushHigh();
                out += c;
                continue;
            }
            if (i_ >= t_.size()) return false;
            const char e = t_[i_++];
            if (e == 'U') {
                char32_t unit = 0;
                for (int n = 0; n < 4 && i_ < t_.size() && hexValue(t_[i_]) >= 0; ++n)
                    unit = unit * 16 + static_cast<char32_t>(hexValue(t_[i_++]));
                if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh) {
                    appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                    pendingHigh = 0;
                } else {
                    flushHigh();
                    if (unit >= 0xD800 && unit <= 0xDBFF)
                        pendingHigh = unit;
                    else
                        appendUtf8(out, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
                }
                continue;
            }
            flushHigh();
            // Up to three octal digits give one code point, so \101 is 65, 'A'.
            if (e >= '0' && e <= '7') {
                char32_t octal = static_cast<char32_t>(e - '0');
                for (int n = 1; n < 3 && i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '7'; ++n)
                    octal = octal * 8 + static_cast<char32_t>(t_[i_++] - '0');
                appendUtf8(out, octal);
                continue;
            }
            switch (e) {
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'v': out += '\v'; break;
                default: out += e; break;  // \" \' \\ and any other character stand for themselves
            }
        }
        // The text ended inside the quotes.
        return false;
    }

    std::string_view t_;
    std::size_t i_ = 0;
    // Records an unclosed comment, which skip cannot report itself because its result only signals
    // the end of the text.
    bool failed_ = false;
};

}  // namespace

std::optional<std::map<std::string, std::string>> textPropertyListStrings(std::string_view text) {
    return Parser(text).topLevel();
}

}  // namespace brivane::importers
