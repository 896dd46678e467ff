// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/help/HelpDoc.h"

#include <cmark.h>
#include <glib.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

#include "core/util/ReadFileBytes.h"
#include "core/util/Resources.h"
#include "core/util/TextTrim.h"

namespace brivane {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Lines end at each of LF, VT, FF, CR, NEL, LS and PS on its own, so CR LF gives an empty line
// between the two; the text after the last line end is a line too.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t width = 0;
        // LF, VT, FF and CR are the bytes 0x0A to 0x0D. NEL, LS and PS are matched as their UTF-8
        // sequences.
        if (c >= 0x0A && c <= 0x0D)
            width = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            width = 2;
        else if (c == 0xE2 && text.substr(i + 1, 2) == "\x80\xA8")
            width = 3;
        else if (c == 0xE2 && text.substr(i + 1, 2) == "\x80\xA9")
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += width;
        start = i;
    }
    // The rest after the last line end is always pushed: empty text gives one empty line, and text
    // ending in a line end gives an empty last line.
    lines.push_back(text.substr(start));
    return lines;
}

// "<number>. <rest>": the number is one or more characters with a Unicode numeric value.
std::optional<std::string_view> numberedItem(std::string_view line) {
    // The number must be nonempty, come before the first '.', and be followed by ". ". For
    // example, "12. Open" gives "Open", while "12.Open" and "12." give nothing.
    const std::size_t stop = line.find('.');
    if (stop == std::string_view::npos || stop == 0) return std::nullopt;
    const auto* s = reinterpret_cast<const uint8_t*>(line.data());
    int32_t i = 0;
    while (i < static_cast<int32_t>(stop)) {
        UChar32 c;
        U8_NEXT(s, i, static_cast<int32_t>(stop), c);
        // U8_NEXT sets c negative for malformed UTF-8, which also rejects the line.
        if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return std::nullopt;
    }
    if (stop + 1 >= line.size() || line[stop + 1] != ' ') return std::nullopt;
    return line.substr(stop + 2);
}

// Builds a HelpDoc line by line. "## " lines start topics, and blocks gather in blocks_ until the
// next topic. Paragraph lines and list items wait in para_ and items_ until a blank line, a
// heading or another kind of line flushes them.
class Parser {
public:
    HelpDoc run(std::string_view text) {
        for (std::string_view raw : splitLines(text)) line(trimSpacesAndTabs(raw));
        // Flushes the last topic, or the intro when there was no "## " line.
        flushTopic();
        return std::move(doc_);
    }

private:
    void line(const std::string& l) {
        // A topic heading is not added to topicText_; every other line, the "# " title included,
        // is.
        if (startsWith(l, "## ")) {
            flushTopic();
            topicTitle_ = l.substr(3);
            return;
        }
        topicText_ += l;
        topicText_ += '\n';
        if (startsWith(l, "# ")) {
            doc_.title = l.substr(2);
        } else if (startsWith(l, "### ")) {
            flushPara();
            flushList();
            blocks_.push_back(HelpDoc::Heading{l.substr(4)});
        } else if (l.empty()) {
            flushPara();
            flushList();
        } else if (startsWith(l, "- ")) {
            flushPara();
            // Switching between "- " and numbered items ends the list, so each Bullets block holds
            // one kind.
            if (!items_.empty() && numbered_) flushList();
            numbered_ = false;
            items_.push_back(l.substr(2));
        } else if (auto item = numberedItem(l)) {
            flushPara();
            if (!items_.empty() && !numbered_) flushList();
            numbered_ = true;
            items_.emplace_back(*item);
        } else if (!items_.empty()) {
            items_.back() += ' ';
            items_.back() += l;
        } else {
            para_.push_back(l);
        }
    }

    void flushPara() {
        if (para_.empty()) return;
        std::string joined;
        // Lines of one paragraph are joined with single spaces.
        for (const std::string& p : para_) joined += (joined.empty() ? "" : " ") + p;
        blocks_.push_back(HelpDoc::Paragraph{std::move(joined)});
        para_.clear();
    }
    void flushList() {
        if (items_.empty()) return;
        blocks_.push_back(HelpDoc::Bullets{std::move(items_), numbered_});
        items_.clear();
    }
    void flushTopic() {
        flushPara();
        flushList();
        // Blocks before the first "## " become the intro. The topicText_ gathered before it is
        // dropped by the clear below.
        if (topicTitle_)
            doc_.topics.push_back({*topicTitle_, std::move(blocks_), std::move(topicText_)});
        else
            doc_.intro = std::move(blocks_);
        blocks_.clear();
        topicText_.clear();
    }

    HelpDoc doc_;
    std::vector<HelpDoc::Block> blocks_;
    std::vector<std::string> para_;
    std::vector<std::string> items_;
    bool numbered_ = false;
    std::optional<std::string> topicTitle_;
    std::string topicText_;
};

// Frees a parsed cmark document when its NodePtr goes out of scope.
struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeFree>;

// Empty spans are dropped. A span with the same emphasis, strong, code and link as the last one is
// merged into it, so "a" then "b" in one style give one span "ab".
void append(HelpDoc::StyledText& out, HelpDoc::Span span) {
    if (span.text.empty()) return;
    if (!out.empty()) {
        HelpDoc::Span& last = out.back();
        if (last.emphasis == span.emphasis && last.strong == span.strong && last.code == span.code &&
            last.link == span.link) {
            last.text += span.text;
            return;
        }
    }
    out.push_back(std::move(span));
}

// The spans of one paragraph's inline nodes; false for anything but a lone paragraph.
bool readParagraph(cmark_node* document, HelpDoc::StyledText& out) {
    cmark_node* paragraph = cmark_node_first_child(document);
    // Only a document whose sole child is a paragraph is accepted. A heading, list, quote or two
    // paragraphs give false and leave `out` untouched.
    if (!paragraph || cmark_node_next(paragraph) || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH) return false;

    HelpDoc::StyledText spans;
    HelpDoc::Span style;
    // saved is a stack of styles. Entering emphasis, strong or a link pushes the current style and
    // sets one more flag; leaving restores it. So "*a **b***" gives "a " with emphasis and "b"
    // with both.
    std::vector<HelpDoc::Span> saved;
    cmark_iter* iter = cmark_iter_new(paragraph);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (node == paragraph) continue;
        const bool enter = event == CMARK_EVENT_ENTER;
        switch (type) {
            case CMARK_NODE_EMPH:
            case CMARK_NODE_STRONG:
            case CMARK_NODE_LINK:
                if (enter) {
                    saved.push_back(style);
                    if (type == CMARK_NODE_EMPH) style.emphasis = true;
                    if (type == CMARK_NODE_STRONG) style.strong = true;
                    if (type == CMARK_NODE_LINK) style.link = cmark_node_get_url(node);
                } else {
                    style = saved.back();
                    saved.pop_back();
                }
                break;
            case CMARK_NODE_TEXT:
            case CMARK_NODE_HTML_INLINE: {
                HelpDoc::Span span = style;
                // Inline HTML is kept as its literal text, in the current style.
                span.text = cmark_node_get_literal(node);
                append(spans, std::move(span));
                break;
            }
            case CMARK_NODE_CODE: {
                HelpDoc::Span span = style;
                span.code = true;
                span.text = cmark_node_get_literal(node);
                append(spans, std::move(span));
                break;
            }
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK: {
                HelpDoc::Span span = style;
                // Soft and hard line breaks both become a "\n" span.
                span.text = "\n";
                append(spans, std::move(span));
                break;
            }
            default: break;  // an image shows its description, which is text below it
        }
    }
    cmark_iter_free(iter);
    // Spans reach `out` only after the whole paragraph is read, and may merge with what the caller
    // appended before.
    for (auto& span : spans) append(out, std::move(span));
    return true;
}

bool isAsciiPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// The text with its block-level meaning taken away ("# x", "- x", "1. x", "> x" as written):
// a backslash before a leading punctuation mark, or before the mark after leading digits.
std::optional<std::string> escapedBlockStart(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    const std::size_t at = digits;
    if (at >= text.size() || !isAsciiPunctuation(text[at])) return std::nullopt;
    // "# x" becomes "\# x" and "1. x" becomes "1\. x". Text that does not start with optional
    // digits and then an ASCII punctuation mark gives nothing.
    return std::string(text.substr(0, at)) + "\\" + std::string(text.substr(at));
}

// One line without line ends and without blanks at either end.
bool readLine(std::string_view line, HelpDoc::StyledText& out) {
    // Tries the line as written, then with its block start escaped. "- x" parses as a list and
    // fails readParagraph, while the escaped "\- x" is a paragraph whose text reads "- x".
    for (const std::optional<std::string>& attempt : {std::optional<std::string>(std::string(line)),
                                                      escapedBlockStart(line)}) {
        if (!attempt) continue;
        NodePtr document(cmark_parse_document(attempt->data(), attempt->size(), CMARK_OPT_DEFAULT));
        if (document && readParagraph(document.get(), out)) return true;
    }
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

HelpDoc::Span plainSpan(std::string_view text) {
    HelpDoc::Span span;
    span.text = text;
    return span;
}

}  // namespace

HelpDoc HelpDoc::parse(std::string_view text) { return Parser().run(text); }

HelpDoc HelpDoc::load() { return load(Resources::candidates(kFileName)); }

// Candidates are tried in order. One that throws when read, or is not valid UTF-8, is skipped.
// When none is left, a document holding only the kMissingText paragraph is returned.
HelpDoc HelpDoc::load(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& path : candidates) {
        std::string bytes;
        try {
            bytes = readFileBytes(path);
        } catch (const std::exception&) {
            continue;
        }
        if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) continue;
        return parse(bytes);
    }
    HelpDoc builtIn;
    builtIn.intro.emplace_back(Paragraph{kMissingText});
    return builtIn;
}

HelpDoc::StyledText HelpDoc::inlineText(std::string_view text) {
    const StyledText plain{plainSpan(text)};
    // Text that is not valid UTF-8, or that contains a NUL, is not parsed and comes back as one
    // plain span.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
        text.find('\0') != std::string_view::npos)
        return text.empty() ? StyledText{} : plain;

    // The reader drops blanks around a paragraph and reads each line as a block of its own, so
    // those blanks and the line feeds are kept here and only what lies between goes to it.
    StyledText out;
    std::size_t start = 0;
    // The `<=` lets the part after the last line feed be read; when the text ends in a line feed,
    // that part is empty and adds nothing.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first])) ++first;
        std::size_t last = line.size();
        while (last > first && isBlank(line[last - 1])) --last;

        append(out, plainSpan(line.substr(0, first)));
        // If any line is not a lone paragraph even after escaping, the whole text comes back as
        // one plain span.
        if (last > first && !readLine(line.substr(first, last - first), out)) return plain;
        append(out, plainSpan(line.substr(last)));
        // A line feed span goes between lines, never after the last one.
        if (end < text.size()) append(out, plainSpan("\n"));
        start = end + 1;
    }
    return out;
}

}  // namespace brivane
