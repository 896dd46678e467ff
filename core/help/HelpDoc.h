// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The in-app help: HELP.md split into an introduction and titled topics of headings, paragraphs
// and lists, recognised line by line; the text of a paragraph or list item is inline Markdown,
// read by libcmark into styled spans. Loading never fails: without a readable file a short
// built-in document stands in.
//
//   HelpDoc doc = HelpDoc::load();
//   for (const auto& topic : doc.topics) show(topic.title, topic.blocks);
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brivane {

struct HelpDoc {
    // A sub-heading, shown as plain text.
    struct Heading {
        std::string text;
        bool operator==(const Heading&) const = default;
    };
    // One paragraph: its source lines joined with one space.
    struct Paragraph {
        std::string text;
        bool operator==(const Paragraph&) const = default;
    };
    // One list; the viewer numbers a numbered list's items by position.
    struct Bullets {
        std::vector<std::string> items;
        bool numbered = false;
        bool operator==(const Bullets&) const = default;
    };
    using Block = std::variant<Heading, Paragraph, Bullets>;

    struct Topic {
        std::string title;  // also its identity in the viewer
        std::vector<Block> blocks;
        std::string text;   // the topic's trimmed source lines, each ended by a line feed; searched
    };

    // A run of inline text with one presentation.
    struct Span {
        std::string text;
        bool emphasis = false;
        bool strong = false;
        bool code = false;
        std::optional<std::string> link;
        bool operator==(const Span&) const = default;
    };
    using StyledText = std::vector<Span>;

    static constexpr const char* kFileName = "HELP.md";
    static constexpr const char* kDefaultTitle = "Brivane Help";
    static constexpr const char* kMissingText = "The help file is missing from this copy of Brivane.";

    std::string title = kDefaultTitle;
    std::vector<Block> intro;
    std::vector<Topic> topics;

    // The installed file, else the source tree's; the built-in document when neither reads.
    static HelpDoc load();
    // The first of these files that reads as UTF-8 text.
    static HelpDoc load(const std::vector<std::filesystem::path>& candidates);
    static HelpDoc parse(std::string_view text);
    // Inline Markdown only (emphasis, strong emphasis, code, links); white space kept as written.
    // Text the reader cannot take (invalid UTF-8, NUL) comes back as one plain span.
    static StyledText inlineText(std::string_view text);
};

}  // namespace brivane
