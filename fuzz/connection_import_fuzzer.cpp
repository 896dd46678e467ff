// SPDX-License-Identifier: GPL-3.0-or-later
// The connection-file readers on any bytes: each gives a result or none, never more.
#include <cstdint>
#include <string>

#include "core/importers/ConnectionImport.h"
#include "core/importers/ImportText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using brivane::ConnectionImport;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = brivane::importers::decodeFileText(bytes);
    ConnectionImport::rdp(text, "n");
    ConnectionImport::vnc(text, "n");
    ConnectionImport::vncloc(bytes, "n");
    ConnectionImport::splitHostPort(text, -1);
    ConnectionImport::vncAddress(text);
    return 0;
}
