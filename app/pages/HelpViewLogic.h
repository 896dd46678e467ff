// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the help viewer shows, without drawing: the topics a search leaves (in both panes alike),
// list markers, inline text as Pango markup, and when picking a topic scrolls to it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/help/HelpDoc.h"

namespace brivane {

class HelpViewLogic {
public:
    // Every topic for a blank query; else those whose title, or else whose text, holds it in
    // any letter case.
    static std::vector<const HelpDoc::Topic*> topics(const HelpDoc& doc, std::string_view query);
    // "1.", "2." by position for a numbered list, "•" otherwise.
    static std::string marker(std::size_t index, bool numbered);
    static std::string markup(const HelpDoc::StyledText& text);
    // "Brivane " and the version.
    static std::string footer();

    // The topic picked in the list; true when the document must scroll to it (a new title, not
    // a cleared selection).
    bool select(const std::optional<std::string>& title);
    const std::optional<std::string>& topic() const { return topic_; }

private:
    std::optional<std::string> topic_;
};

}  // namespace brivane
