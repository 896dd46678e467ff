// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/formats/JsonWriter.h"
#include "core/records/StoreError.h"

namespace brivane {
namespace {

// The input lists keys out of order, so the expected text shows that keys are written sorted, with
// "a" before "b" and "e" before "o".
TEST(JsonWriter, WritesTheStoredPrettyForm) {
    auto value = nlohmann::json::parse(R"({"b":[1,true,null],"a":{"z":"x/y","\u00e9":1.5},"e":[],"o":{}})");
    const std::string expected =
        "{\n"
        "  \"a\" : {\n"
        "    \"z\" : \"x/y\",\n"
        "    \"\u00e9\" : 1.5\n"
        "  },\n"
        "  \"b\" : [\n"
        "    1,\n"
        "    true,\n"
        "    null\n"
        "  ],\n"
        "  \"e\" : [\n"
        "\n"
        "  ],\n"
        "  \"o\" : {\n"
        "\n"
        "  }\n"
        "}";
    EXPECT_EQ(writeStoredJson(value), expected);
}

TEST(JsonWriter, EscapesControlCharactersAndOptionallySlashes) {
    nlohmann::json value = {{"k", "a\"b\\c\n\t\x01/"}};
    EXPECT_EQ(writeStoredJson(value), "{\n  \"k\" : \"a\\\"b\\\\c\\n\\t\\u0001/\"\n}");
    EXPECT_EQ(writeStoredJson(value, SlashStyle::escaped), "{\n  \"k\" : \"a\\\"b\\\\c\\n\\t\\u0001\\/\"\n}");
}

TEST(JsonWriter, NumbersWeOnlyCarryKeepTheirShortestText) {
    auto value = nlohmann::json::parse(R"({"a":0.1,"b":2.5e-7,"c":-3,"d":1e300,"e":12.0})");
    // Each number is written with the fewest digits. 12.0 becomes 12, and exponents get a sign and
    // at least two digits, so 2.5e-7 becomes 2.5e-07 and 1e300 becomes 1e+300.
    EXPECT_EQ(writeStoredJson(value),
              "{\n  \"a\" : 0.1,\n  \"b\" : 2.5e-07,\n  \"c\" : -3,\n  \"d\" : 1e+300,\n  \"e\" : 12\n}");
}

TEST(JsonWriter, OutputParsesBackToTheSameValue) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so equality after the round trip
    // shows large integers keep every digit. The mixed-case keys of "ordered" must all survive
    // sorting.
    auto value = nlohmann::json::parse(
        R"({"n":-42,"big":9007199254740993,"f":0.1,"s":"\u2603 \ud83d\ude00","list":[{"x":[]}],"ordered":{"B":1,"A":2,"a":3}})");
    EXPECT_EQ(nlohmann::json::parse(writeStoredJson(value)), value);
    EXPECT_EQ(nlohmann::json::parse(writeStoredJson(value, SlashStyle::escaped)), value);
}

TEST(JsonWriter, NeverWritesTextThatIsNotUtf8) {
    // The bad byte sits in a value, in a key, or deep inside an array of objects. Each case must
    // make the writer throw StoreError instead of returning text.
    const nlohmann::json values[] = {
        {{"keyPath", "/home/j/cl\xe9.pem"}},
        {{"cl\xe9", 1}},
        nlohmann::json::array({"ok", {{"deep", "\xC0\xAF"}}}),
    };
    for (const auto& v : values) EXPECT_THROW(writeStoredJson(v), StoreError);
}

}  // namespace
}  // namespace brivane
