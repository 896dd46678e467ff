// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/rtsz/RtszScanner.h"

#include <algorithm>

#include "core/rtsz/RtszText.h"

namespace brivane::rtsz {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// First '>' in [from, to). Queries of one scan only move forward, so the last answer is reused
// while it still lies ahead: a run of start tags that never close costs one search in all.
std::size_t firstGt(std::string_view t, std::size_t from, std::size_t to, std::size_t& cacheFrom, std::size_t& cache) {
    // A cached '>' is also the first '>' from any position between cacheFrom and it; a cached
    // kNone means none lies after cacheFrom, so none after any later from either.
    if (cacheFrom != kNone && from >= cacheFrom && (cache == kNone || from <= cache)) return cache;
    // Cutting t at `to` keeps the search inside the range; a from at or past to gives kNone.
    const std::size_t g = from < to ? t.substr(0, to).find('>', from) : kNone;
    cacheFrom = from;
    cache = g;
    return cache;
}

std::size_t skipNameChars(std::string_view t, std::size_t at, std::size_t to) {
    std::size_t len = 0;
    while (at < to) {
        const auto c = static_cast<unsigned char>(t[at]);
        // ASCII bytes are tested directly; only other bytes are decoded into a code point of len
        // bytes.
        if (c < 0x80) {
            if (!isNameChar(c)) break;
            ++at;
            continue;
        }
        if (!isNameChar(codePointAt(t, at, len))) break;
        at += len;
    }
    return at;
}

std::size_t skipSpaces(std::string_view t, std::size_t at, std::size_t to) {
    std::size_t len = 0;
    while (at < to && isSpace(codePointAt(t, at, len))) at += len;
    return at;
}

}  // namespace

std::optional<RootMatch> matchRoot(std::string_view t) {
    const std::size_t n = t.size();
    std::size_t len = 0;
    // The root's end tag is the last thing in the text but white space.
    std::size_t e = n;
    // Walks back over trailing white space by whole code points; e ends just after the last
    // non-space character, which must be the root end tag's '>'.
    while (e > 0) {
        const std::size_t p = previousStart(t, e);
        if (!isSpace(codePointAt(t, p, len))) break;
        e = p;
    }
    if (e == 0 || t[e - 1] != '>') return std::nullopt;
    const std::size_t gt = e - 1;
    std::size_t nameEnd = gt;
    // White space is allowed between the name and '>', as in "</RTSZDocument >".
    while (nameEnd > 0) {
        const std::size_t p = previousStart(t, nameEnd);
        if (!isSpace(codePointAt(t, p, len))) break;
        nameEnd = p;
    }
    std::size_t nameStart = nameEnd;
    while (nameStart > 0) {
        const std::size_t p = previousStart(t, nameStart);
        if (!isNameChar(codePointAt(t, p, len))) break;
        nameStart = p;
    }
    // The name must be preceded directly by "</" and begin with a name-start character.
    if (nameStart == nameEnd || nameStart < 2 || t[nameStart - 2] != '<' || t[nameStart - 1] != '/' ||
        !isNameStart(t[nameStart]))
        return std::nullopt;
    const std::string_view name = t.substr(nameStart, nameEnd - nameStart);
    const std::size_t endTag = nameStart - 2;

    // The first start tag of that name whose body can reach the end tag.
    std::size_t gtFrom = kNone, gtCache = kNone;
    // Start tags are tried left to right; "<RTSZDocumentX" is passed over because the character
    // after the name must be '>' or white space. Example: "<RTSZDocument a='1'>" gives attrs "
    // a='1'" and a body from just after '>'.
    for (std::size_t p = t.find('<'); p != kNone && p < endTag; p = t.find('<', p + 1)) {
        const std::size_t k = p + 1 + name.size();
        if (k >= n || t.compare(p + 1, name.size(), name) != 0) continue;
        const char32_t c = codePointAt(t, k, len);
        std::size_t bodyStart;
        std::string_view attrs;
        if (c == '>') {
            bodyStart = k + 1;
        } else if (isSpace(c)) {
            const std::size_t g = firstGt(t, k, n, gtFrom, gtCache);
            // No '>' after this candidate means none after any later one either, so the search
            // stops.
            if (g == kNone) break;
            bodyStart = g + 1;
            attrs = t.substr(k, g - k);
        } else {
            continue;
        }
        // The last value marks where the trailing text begins, so white space after the end tag is
        // kept.
        if (bodyStart <= endTag) return RootMatch{p, name, attrs, bodyStart, endTag, e};
    }
    return std::nullopt;
}

// Forward reading may cost four times the scanned span plus 4096 bytes in total, shared by every
// findEndTag call on this scanner; past that, the end-tag index takes over.
ElementScanner::ElementScanner(std::string_view text, std::size_t from, std::size_t to)
    : t_(text), from_(from), to_(to), budget_(4 * (to - from) + 4096) {}

void ElementScanner::buildIndex() const {
    indexed_ = true;
    // Tags are appended in text order, so each name's list is sorted by start, which the
    // lower_bound in findEndTag needs; an end tag whose '>' lies at or past to_ is not recorded.
    for (std::size_t p = t_.find("</", from_); p != kNone && p < to_; p = t_.find("</", p + 2)) {
        const std::size_t nameEnd = skipNameChars(t_, p + 2, to_);
        if (nameEnd == p + 2) continue;
        const std::size_t close = skipSpaces(t_, nameEnd, to_);
        if (close < to_ && t_[close] == '>')
            endTags_[t_.substr(p + 2, nameEnd - p - 2)].push_back(EndTag{p, close + 1});
    }
}

// The first "</name" + white space + ">" in [from, to), read forward: an end tag, `kAbsent`
// when there is none, or nullopt when the reading budget ran out before an answer (the caller
// then asks the index).
std::optional<ElementScanner::EndTag> ElementScanner::readForEndTag(std::string_view name, std::size_t from,
                                                                     std::size_t to) const {
    std::size_t pos = from;
    while (true) {
        const std::size_t p = t_.substr(0, to).find("</", pos);
        const std::size_t reached = p == kNone ? to : p;
        // Each candidate "</" is charged the bytes read to reach it plus the name's length.
        const std::size_t cost = reached - pos + name.size();
        if (cost > budget_) {
            // Zeroing the budget sends every later query on this scanner to the index too.
            budget_ = 0;
            return std::nullopt;
        }
        budget_ -= cost;
        if (p == kNone) return kAbsent;
        const std::size_t nameEnd = p + 2 + name.size();
        // Example: for "RoyalDocument", "</RoyalDocumentX>" matches the prefix but fails because
        // 'X' is neither white space nor '>'.
        if (nameEnd <= to && t_.compare(p + 2, name.size(), name) == 0) {
            const std::size_t close = skipSpaces(t_, nameEnd, to);
            if (close < to && t_[close] == '>') return EndTag{p, close + 1};
        }
        pos = p + 2;
    }
}

std::optional<ElementScanner::EndTag> ElementScanner::findEndTag(std::string_view name, std::size_t from,
                                                                  std::size_t to) const {
    if (!indexed_) {
        if (const auto found = readForEndTag(name, from, to)) {
            if (found->start == kAbsent.start) return std::nullopt;
            return found;
        }
        buildIndex();
    }
    const auto it = endTags_.find(name);
    if (it == endTags_.end()) return std::nullopt;
    const auto& tags = it->second;
    // The first indexed tag starting at or after from is the one a forward read would reach first;
    // if it closes past to, no later one fits either.
    const auto first = std::lower_bound(tags.begin(), tags.end(), from,
                                        [](const EndTag& tag, std::size_t at) { return tag.start < at; });
    if (first == tags.end() || first->end > to) return std::nullopt;
    return *first;
}

bool ElementScanner::matchAt(std::size_t p, std::size_t to, std::size_t& gtFrom, std::size_t& gtCache,
                             Element& out) const {
    const std::size_t nameStart = p + 1;
    if (nameStart >= to || !isNameStart(t_[nameStart])) return false;
    const std::size_t nameEnd = skipNameChars(t_, nameStart + 1, to);
    // A name running to the end of the range leaves no room for '>' and is no element.
    if (nameEnd >= to) return false;
    const std::string_view name = t_.substr(nameStart, nameEnd - nameStart);
    std::size_t clen = 0;
    const char32_t c = codePointAt(t_, nameEnd, clen);
    const bool space = isSpace(c);
    const std::size_t g = space ? firstGt(t_, nameEnd, to, gtFrom, gtCache) : kNone;

    // Self-closing: the first '>' after the name closes "/>"; trailing white space before the
    // slash is not part of the attribute text, but the one white-space character after the
    // name always is.
    if (space && g != kNone && g - 1 >= nameEnd + clen && t_[g - 1] == '/') {
        // Example: "<Field a='1' />" gives attrs " a='1'", and "<Field />" gives attrs " ", the
        // floor keeping the one space.
        const std::size_t attrsFloor = nameEnd + clen;
        std::size_t m = g - 1, len = 0;
        while (m > attrsFloor) {
            const std::size_t q = previousStart(t_, m);
            if (!isSpace(codePointAt(t_, q, len))) break;
            m = q;
        }
        out = Element{name, t_.substr(nameEnd, m - nameEnd), true, 0, 0, g + 1};
        return true;
    }
    // "<Field/>", with nothing between name and slash, is self-closing with empty attrs.
    if (c == '/' && nameEnd + 1 < to && t_[nameEnd + 1] == '>') {
        out = Element{name, {}, true, 0, 0, nameEnd + 2};
        return true;
    }

    std::size_t contentStart;
    std::string_view attrs;
    if (space) {
        if (g == kNone) return false;
        attrs = t_.substr(nameEnd, g - nameEnd);
        contentStart = g + 1;
    } else if (c == '>') {
        contentStart = nameEnd + 1;
    } else {
        return false;
    }
    // The content ends at the first end tag of the same name, with no count of nested elements of
    // that name; an element without one is not matched.
    const auto endTag = findEndTag(name, contentStart, to);
    if (!endTag) return false;
    out = Element{name, attrs, false, contentStart, endTag->start, endTag->end};
    return true;
}

}  // namespace brivane::rtsz
