// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/JsonReader.h"

namespace brivane {
namespace {

// Whether no array or object lies deeper than the limit. Brackets inside strings do not count.
// Text that is not JSON may be miscounted, but the parser refuses it at or before the point
// where the count could go wrong, so it never builds deeper than counted here.
bool depthWithinLimit(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) return false;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

}  // namespace

std::optional<nlohmann::json> parseJson(std::string_view text) {
    if (!depthWithinLimit(text)) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace brivane
