// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's SSH key files as the model sees them.
#include <vector>

#include "core/records/SshKey.h"

namespace brivane {

class KeysPort {
public:
    virtual ~KeysPort() = default;

    // The keys of the user's SSH folder sorted by name; an unreadable folder gives none.
    virtual std::vector<SshKey> list() = 0;
};

}  // namespace brivane
