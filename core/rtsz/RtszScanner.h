// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The .rtsz cutting rules, written out as a linear scanner. Files were always cut by two
// patterns; their exact meaning is kept here:
//   root:    ^([\s\S]*?)<(NAME)(\s[^>]*)?>([\s\S]*)</\2\s*>(\s*)$
//   element: <(NAME)(\s[^>]*?)?\s*/>  |  <(NAME)(\s[^>]*)?>([\s\S]*?)</\3\s*>
// with NAME = [A-Za-z_][\w.-]*, matched left to right without overlap. Backtracking engines
// recurse or go quadratic on malformed input; this does not.
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brivane::rtsz {

struct RootMatch {
    std::size_t tagStart;  // the prolog ends here
    std::string_view name;
    std::string_view attrs;  // untrimmed, empty when absent
    std::size_t bodyStart, bodyEnd;
    std::size_t trailingStart;
};

std::optional<RootMatch> matchRoot(std::string_view text);

struct Element {
    std::string_view name;
    std::string_view attrs;  // untrimmed, empty when absent
    bool selfClosing;
    std::size_t contentStart, contentEnd;  // meaningful when not self-closing
    std::size_t end;                        // just past the element
};

// Finds elements in ranges of one text. An end tag is looked for by reading forward, which in a
// sound file finds it right after the content. Once that reading has covered a few times the
// text (start tags that never close), every end tag is indexed once and looked up instead, so
// malformed input costs O(n log n), not O(n^2).
class ElementScanner {
public:
    ElementScanner(std::string_view text, std::size_t from, std::size_t to);
    // Every element in [from, to), left to right, as the element pattern finds them.
    template <typename Visit> void forEach(std::size_t from, std::size_t to, Visit&& visit) const {
        std::size_t gtFrom = kNone, gt = kNone;
        std::size_t pos = from;
        while (pos < to) {
            const std::size_t p = t_.find('<', pos);
            if (p == std::string_view::npos || p >= to) return;
            Element e;
            if (matchAt(p, to, gtFrom, gt, e)) {
                visit(e);
                pos = e.end;
            } else {
                pos = p + 1;
            }
        }
    }

private:
    static constexpr std::size_t kNone = std::string_view::npos;
    struct EndTag {
        std::size_t start, end;
    };
    static constexpr EndTag kAbsent{kNone, kNone};
    bool matchAt(std::size_t p, std::size_t to, std::size_t& gtCacheFrom, std::size_t& gtCache, Element& out) const;
    std::optional<EndTag> findEndTag(std::string_view name, std::size_t from, std::size_t to) const;
    std::optional<EndTag> readForEndTag(std::string_view name, std::size_t from, std::size_t to) const;
    void buildIndex() const;

    std::string_view t_;
    std::size_t from_, to_;
    mutable std::size_t budget_;
    mutable bool indexed_ = false;
    mutable std::unordered_map<std::string_view, std::vector<EndTag>> endTags_;
};

}  // namespace brivane::rtsz
