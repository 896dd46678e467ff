// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How pickers and headers name records: each protocol's title and symbol, and a credential's row.
#include <string>

#include "core/records/Cred.h"
#include "core/records/Enums.h"

namespace brivane {

// "Remote Desktop", "VNC", "Terminal", "File Transfer".
std::string protoTitle(Proto proto);
// The design's symbol name; Symbols::icon gives the icon.
std::string protoSymbol(Proto proto);
// The name, then the username in parentheses when it is set and differs from the name.
std::string credLabel(const Cred& cred);

}  // namespace brivane
