// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/help/HelpDoc.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/util/Resources.h"
#include "support/TempDir.h"

namespace brivane {
namespace {

using Block = HelpDoc::Block;
using Bullets = HelpDoc::Bullets;
using Heading = HelpDoc::Heading;
using Paragraph = HelpDoc::Paragraph;
using Span = HelpDoc::Span;

// Each case gives the expected title, the blocks before the first "## " topic, and each topic's
// title and blocks. The default title is "Brivane Help".
TEST(HelpDoc, ParsesTitleTopicsHeadingsParagraphsAndLists) {
    struct Case {
        const char* name;
        std::string text;
        std::string title;
        std::vector<Block> intro;
        std::vector<std::pair<std::string, std::vector<Block>>> topics;
    };
    const Case cases[] = {
        {"empty text", "", "Brivane Help", {}, {}},
        {"no topic: everything is introduction", "Hello\nthere\n\n- a", "Brivane Help",
         {Paragraph{"Hello there"}, Bullets{{"a"}, false}}, {}},
        {"a title line never splits a paragraph; the last one wins", "one\n# User guide\ntwo\n# Final", "Final",
         {Paragraph{"one two"}}, {}},
        {"topic with paragraph and list", "## Connecting\nFirst line\nsecond line\n\n- a\n- b", "Brivane Help", {},
         {{"Connecting", {Paragraph{"First line second line"}, Bullets{{"a", "b"}, false}}}}},
        {"a bulleted item after a numbered list starts a new list", "1. one\n2. two\n- three", "Brivane Help",
         {Bullets{{"one", "two"}, true}, Bullets{{"three"}, false}}, {}},
        {"a numbered item after a bulleted list starts a new list", "- a\n1. b", "Brivane Help",
         {Bullets{{"a"}, false}, Bullets{{"b"}, true}}, {}},
        {"a plain line continues the last item", "1. one\n   indented text", "Brivane Help",
         {Bullets{{"one indented text"}, true}}, {}},
        {"not numbered items", "1.5 metres\n1.Foo\na. Foo", "Brivane Help", {Paragraph{"1.5 metres 1.Foo a. Foo"}}, {}},
        {"multi-digit and non-ASCII numbers", "10. Ten\n\xd9\xa3. three\n\xe2\x85\xa2. roman", "Brivane Help",
         {Bullets{{"Ten", "three", "roman"}, true}}, {}},
        {"a heading ends a paragraph", "one\n### Sub\ntwo", "Brivane Help",
         {Paragraph{"one"}, Heading{"Sub"}, Paragraph{"two"}}, {}},
        {"indentation is ignored", "   - item\n  ## Topic\n\t### Head", "Brivane Help", {Bullets{{"item"}, false}},
         {{"Topic", {Heading{"Head"}}}}},
        {"markers without their space are plain text", "#x\n##y\n###z\n-w", "Brivane Help",
         {Paragraph{"#x ##y ###z -w"}}, {}},
        {"CR LF gives an empty line after every line", "## T\r\none\r\ntwo\r\n- a\r\n- b", "Brivane Help", {},
         {{"T", {Paragraph{"one"}, Paragraph{"two"}, Bullets{{"a"}, false}, Bullets{{"b"}, false}}}}},
        {"every newline character ends a line", "a\vb\fc\xc2\x85" "d\xe2\x80\xa8" "e\xe2\x80\xa9" "f", "Brivane Help",
         {Paragraph{"a b c d e f"}}, {}},
        {"duplicate and empty topics are kept", "## A\n## A\nx", "Brivane Help", {},
         {{"A", {}}, {"A", {Paragraph{"x"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelpDoc doc = HelpDoc::parse(c.text);
        EXPECT_EQ(doc.title, c.title);
        EXPECT_EQ(doc.intro, c.intro);
        ASSERT_EQ(doc.topics.size(), c.topics.size());
        for (std::size_t i = 0; i < c.topics.size(); ++i) {
            EXPECT_EQ(doc.topics[i].title, c.topics[i].first);
            EXPECT_EQ(doc.topics[i].blocks, c.topics[i].second);
        }
    }
}

// A topic's text holds every line after its "## " line up to the next topic, each trimmed and
// followed by a line feed. Subheading markers are kept, and introduction lines are not included.
TEST(HelpDoc, TopicTextHoldsEveryTrimmedSourceLineButTheTitle) {
    HelpDoc doc = HelpDoc::parse("Intro\n## Connecting\n  First line\nsecond line\n\n- a\n- b");
    ASSERT_EQ(doc.topics.size(), 1u);
    EXPECT_EQ(doc.topics[0].text, "First line\nsecond line\n\n- a\n- b\n");

    doc = HelpDoc::parse("## A\n### Keys\nx\n## B\ny\n");
    ASSERT_EQ(doc.topics.size(), 2u);
    EXPECT_EQ(doc.topics[0].text, "### Keys\nx\n");
    // The final line feed leaves one empty last line, which adds its own "\n".
    EXPECT_EQ(doc.topics[1].text, "y\n\n") << "a final line feed adds one empty line";
}

// Candidates are tried in order. A missing path, a directory, and a file with bytes that are not
// valid UTF-8 are all skipped, so the fourth candidate is used.
TEST(HelpDoc, LoadsTheFirstReadableCandidateElseTheBuiltInDocument) {
    test::TempDir dir;
    const auto missing = dir.path() / "missing.md";
    const auto binary = dir.path() / "binary.md";
    const auto good = dir.path() / "good.md";
    std::ofstream(binary) << "## Bad\n\xff\xfe";
    std::ofstream(good) << "# Guide\n## One\ntext";

    HelpDoc doc = HelpDoc::load({missing, dir.path(), binary, good});
    EXPECT_EQ(doc.title, "Guide");
    ASSERT_EQ(doc.topics.size(), 1u);

    // When no candidate reads, the built-in document comes back: the default title, one
    // explanatory paragraph and no topics.
    doc = HelpDoc::load({missing, binary});
    EXPECT_EQ(doc.title, "Brivane Help");
    EXPECT_EQ(doc.intro, std::vector<Block>{Paragraph{"The help file is missing from this copy of Brivane."}});
    EXPECT_TRUE(doc.topics.empty());
}

TEST(HelpDoc, TheShippedDocumentIsFoundAndHasTenFilledTopics) {
    // With no arguments, load must find the shipped HELP.md from where the program runs. The
    // document must have at least ten topics, none of them empty.
    const HelpDoc doc = HelpDoc::load();
    EXPECT_GE(doc.topics.size(), 10u);
    for (const auto& topic : doc.topics) EXPECT_FALSE(topic.blocks.empty()) << topic.title;
}

TEST(HelpDoc, TheInstalledFileComesBeforeTheSourceTree) {
    // For an executable in /opt/brivane/bin, the share/brivane folder beside bin comes first, then
    // the given source data folder.
    const auto places = Resources::candidates("HELP.md", "/opt/brivane/bin/brivane", "/src/brivane/data");
    EXPECT_EQ(places, (std::vector<std::filesystem::path>{"/opt/brivane/share/brivane/HELP.md",
                                                           "/src/brivane/data/HELP.md"}));
}

// Only the text is set; the other members keep their defaults, which the expectations treat as
// unstyled with no link.
Span plain(std::string text) {
    Span span;
    span.text = std::move(text);
    return span;
}
Span styled(std::string text, bool emphasis, bool strong, bool code, std::optional<std::string> link = {}) {
    // The aggregate order is text, emphasis, strong, code, then link.
    return Span{std::move(text), emphasis, strong, code, std::move(link)};
}

// Only inline markup is read. Block markers, runs of blanks, tabs and line feeds stay literal
// text, and empty input gives no spans.
TEST(HelpDoc, InlineMarkdownBecomesStyledSpans) {
    struct Case {
        const char* name;
        std::string input;
        HelpDoc::StyledText expected;
    };
    const Case cases[] = {
        {"strong", "Use **Quick Connect** now",
         {plain("Use "), styled("Quick Connect", false, true, false), plain(" now")}},
        {"emphasis and code", "*one* `ssh -p`", {styled("one", true, false, false), plain(" "), styled("ssh -p", false, false, true)}},
        {"link", "see [the site](https://example.org)", {plain("see "), styled("the site", false, false, false, "https://example.org")}},
        {"white space kept as written", "  two  spaces\there  ", {plain("  two  spaces\there  ")}},
        {"block syntax stays text: heading", "# not a heading", {plain("# not a heading")}},
        {"block syntax stays text: list", "- not a list", {plain("- not a list")}},
        {"block syntax stays text: numbered", "1. not a list", {plain("1. not a list")}},
        {"block syntax stays text: quote", "> not a quote", {plain("> not a quote")}},
        {"block syntax stays text: rule", "***", {plain("***")}},
        {"block syntax stays text: definition", "[a]: /url", {plain("[a]: /url")}},
        {"emphasis at the start still works", "**Bold** start", {styled("Bold", false, true, false), plain(" start")}},
        {"line feeds kept", "a\n# b", {plain("a\n# b")}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelpDoc::inlineText(c.input), c.expected);
    }
}

TEST(HelpDoc, TextTheReaderRejectsComesBackUnstyled) {
    // The first input has a byte that is not valid UTF-8. The second has an embedded NUL, kept by
    // the explicit length 7.
    for (const std::string& input : {std::string("**bold** \xff"), std::string("**a**\0b", 7)}) {
        const HelpDoc::StyledText got = HelpDoc::inlineText(input);
        ASSERT_EQ(got.size(), 1u);
        // Rejected input comes back as one plain span holding the whole input, markers and all.
        EXPECT_EQ(got[0], plain(input));
    }
}

}  // namespace
}  // namespace brivane
