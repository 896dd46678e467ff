// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

namespace brivane {
namespace {

// Returns depth opening strings followed by depth closing strings; for example, nested(2) is
// "[[]]".
std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonReader, AcceptsNestingUpToTheLimitAndRefusesOneLevelMore) {
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    // Three times the limit in brackets, but all inside one string, so they must not count toward
    // depth.
    const std::string deepString = "\"" + nested(kMaxJsonDepth * 3) + "\"";
    // The objects case repeats "{\"k\":" (5 characters each), which leaves a key without a value,
    // so "[]" is inserted right after the last opener; that gives kMaxJsonDepth - 1 objects plus
    // one array, exactly the limit.
    const Case cases[] = {
        {"arrays at the limit", nested(kMaxJsonDepth), true},
        {"arrays one past the limit", nested(kMaxJsonDepth + 1), false},
        {"objects one past the limit", "{\"a\":" + nested(kMaxJsonDepth, "[", "]") + "}", false},
        {"objects at the limit", nested(kMaxJsonDepth - 1, "{\"k\":", "}").replace(
                                     (kMaxJsonDepth - 1) * 5, 0, "[]"), true},
        {"brackets inside a string do not count", "[" + deepString + "]", true},
        {"an escaped quote does not end the string", "[\"\\\"" + nested(kMaxJsonDepth * 2) + "\"]", true},
        {"an escaped backslash does end it", "[\"\\\\\"," + nested(kMaxJsonDepth) + "]", false},
        {"siblings do not add up", "[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]", true},
        {"the issue's 90,000 levels", nested(90000), false},
        {"not JSON at all", "{nope", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both too-deep input and malformed input make parseJson return no value; the test does
        // not tell the two causes apart.
        EXPECT_EQ(parseJson(c.text).has_value(), c.reads);
    }
}

// Any JSON value is accepted at the top level, not just objects or arrays, and surrounding
// whitespace is ignored.
TEST(JsonReader, ReadsAnyTopLevelValue) {
    EXPECT_EQ(parseJson("42"), nlohmann::json(42));
    EXPECT_EQ(parseJson(" \"x\" "), nlohmann::json("x"));
    EXPECT_EQ(parseJson(R"({"a":[1,{"b":null}]})"), nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
}

}  // namespace
}  // namespace brivane
