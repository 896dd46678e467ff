// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/records/StoreError.h"
#include "core/util/Utf8.h"

namespace brivane {
namespace {

// Builds the stored form in `out` by recursion, one `depth` level per object or array, each level
// indented two more spaces; slashes_ picks how '/' is written.
class Writer {
public:
    explicit Writer(SlashStyle slashes) : slashes_(slashes) {}

    void value(const nlohmann::json& v, int depth) {
        switch (v.type()) {
            case nlohmann::json::value_t::object: object(v, depth); break;
            case nlohmann::json::value_t::array: array(v, depth); break;
            case nlohmann::json::value_t::string: string(v.get_ref<const std::string&>()); break;
            case nlohmann::json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
            case nlohmann::json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
            case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
            case nlohmann::json::value_t::number_float: number(v.get<double>()); break;
            // Null, and any other type without a case above, is written as null.
            default: out += "null"; break;
        }
    }

    std::string out;

private:
    void indent(int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

    // Writes the sorted keys one per line. For example, {"b":1,"a":2} at depth 0 gives '{', '  "a"
    // : 2,', '  "b" : 1', '}'. An empty object gets a blank line between its braces.
    void object(const nlohmann::json& v, int depth) {
        // nlohmann's std::map already orders keys bytewise, which is code point order in UTF-8;
        // sort again so an ordered_json source gives the same file.
        std::vector<const std::string*> keys;
        for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(&it.key());
        std::sort(keys.begin(), keys.end(), [](auto a, auto b) { return *a < *b; });
        out += "{\n";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            indent(depth + 1);
            string(*keys[i]);
            out += " : ";
            value(v.at(*keys[i]), depth + 1);
            if (i + 1 < keys.size()) out += ',';
            out += '\n';
        }
        if (keys.empty()) out += '\n';
        indent(depth);
        out += '}';
    }

    // Same layout as object: one element per line, a comma after all but the last. An empty array
    // becomes '[', an empty line, ']'.
    void array(const nlohmann::json& v, int depth) {
        out += "[\n";
        for (std::size_t i = 0; i < v.size(); ++i) {
            indent(depth + 1);
            value(v[i], depth + 1);
            if (i + 1 < v.size()) out += ',';
            out += '\n';
        }
        if (v.empty()) out += '\n';
        indent(depth);
        out += ']';
    }

    void number(double d) {
        // NaN and infinities have no JSON form and become null.
        if (!std::isfinite(d)) {
            out += "null";
            return;
        }
        // Whole numbers below 1e15 in magnitude print as integers, so 3.0 is written 3; values
        // like 2.5 or 1e20 go to to_chars below.
        if (d == std::floor(d) && std::fabs(d) < 1e15) {
            out += std::to_string(static_cast<long long>(d));
            return;
        }
        // The shortest text that reads back as the same number, so values we only carry stay as
        // they were written.
        char buf[32];
        auto [end, error] = std::to_chars(buf, buf + sizeof buf, d);
        out.append(buf, error == std::errc() ? end : buf);
    }

    void string(const std::string& s) {
        // The next reader would refuse the whole file for one such text.
        if (!isValidUtf8(s))
            throw StoreError("The file couldn't be saved because some of its text isn't valid UTF-8.");
        out += '"';
        for (unsigned char c : s) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '/': out += slashes_ == SlashStyle::escaped ? "\\/" : "/"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        }
        out += '"';
    }

    SlashStyle slashes_;
};

}  // namespace

// If any key or text is not valid UTF-8, string() throws StoreError and no text is returned.
std::string writeStoredJson(const nlohmann::json& value, SlashStyle slashes) {
    Writer writer(slashes);
    writer.value(value, 0);
    return std::move(writer.out);
}

}  // namespace brivane
