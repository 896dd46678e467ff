// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/formats/JsonWriter.h"

namespace brivane {
namespace {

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

TEST(JsonWriter, OutputParsesBackToTheSameValue) {
    auto value = nlohmann::json::parse(
        R"({"n":-42,"big":9007199254740993,"f":0.1,"s":"\u2603 \ud83d\ude00","list":[{"x":[]}],"ordered":{"B":1,"A":2,"a":3}})");
    EXPECT_EQ(nlohmann::json::parse(writeStoredJson(value)), value);
    EXPECT_EQ(nlohmann::json::parse(writeStoredJson(value, SlashStyle::escaped)), value);
}

}  // namespace
}  // namespace brivane
