// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model's clipboard on the desktop: the default display's clipboard, plain text only.
#include "core/model/ClipboardPort.h"

namespace brivane {

class DesktopClipboard : public ClipboardPort {
public:
    void clear() override;
    void setText(const std::string& text) override;
};

}  // namespace brivane
