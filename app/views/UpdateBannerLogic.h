// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the update banner shows for the updater's state: nothing, or one row of a progress
// indicator, a text and the buttons that fit, each button one call into the updater.
#include <string>

#include "sessions/update/Updater.h"

namespace brivane {

class UpdateBannerLogic {
public:
    enum class Primary { none, download, install };

    struct Content {
        bool shown = false;
        bool busy = false;       // a small progress indicator before the text
        std::string text;
        bool message = false;    // a failure: wrapped, at most three lines
        bool whatsNew = false;   // the release-notes button
        Primary primary = Primary::none;
        std::string primaryLabel;
        std::string dismissLabel;  // "Later" or "OK"; empty: the card can't be dismissed
        bool operator==(const Content&) const = default;
    };

    // `current`: the running version, named by the up-to-date text.
    static Content content(const Updater::State& state, bool hidden, const std::string& current);
    // The popover's text.
    static std::string notesText(const std::string& notes);
};

}  // namespace brivane
