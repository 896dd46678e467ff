// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model's clipboard as the desktop's: plain text on the default display's clipboard.
#include "core/model/ClipboardPort.h"

namespace brivane {

class DesktopClipboard : public ClipboardPort {
public:
    void clear() override;
    void setText(const std::string& text) override;
};

}  // namespace brivane
