// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A workspace as the interface shows it. The store fills id, name, format and path; the model
// sets the two flags.
#include <optional>
#include <string>

#include "core/records/Enums.h"

namespace brivane {

inline constexpr const char* kLocalDocId = "local";
inline constexpr const char* kAdhocDocId = "adhoc";

struct Doc {
    std::string id;
    std::string name;
    DocFormat format = DocFormat::local;
    std::optional<std::string> path;
    bool isProtected = false;
    bool isLocked = false;
};

}  // namespace brivane
