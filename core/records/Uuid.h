// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Identifiers of new records: a random (version 4) UUID in canonical lower-case text.
#include <string>

namespace brivane {
std::string newRecordId();
}
