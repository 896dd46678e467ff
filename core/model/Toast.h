// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one short message on screen. Every toast gets a new id, so two with the same text differ.
#include <string>

#include "core/records/Uuid.h"

namespace brivane {

struct Toast {
    std::string id = newRecordId();
    std::string text;
    bool isError = false;  // error styling and the longer display time

    bool operator==(const Toast&) const = default;
};

}  // namespace brivane
