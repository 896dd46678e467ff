// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's clipboard as the model sees it: plain text only.
#include <string>

namespace brivane {

class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;

    // Leaves the clipboard empty, so a failed copy never pastes older text.
    virtual void clear() = 0;
    virtual void setText(const std::string& text) = 0;
};

}  // namespace brivane
