// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One key of the user's SSH folder; its identity is its name.
#include <string>

namespace brivane {

struct SshKey {
    std::string name;
    std::string type;
    std::string fingerprint;
    std::string comment;
};

}  // namespace brivane
