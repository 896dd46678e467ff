// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A question the window asks before a destructive or blocking step. Cancelling runs nothing;
// the window clears the model's `confirming` when the dialog goes away.
#include <functional>
#include <optional>
#include <string>

#include "core/records/Uuid.h"

namespace brivane {

struct Confirmation {
    struct Button {
        std::string title;
        std::function<void()> action;
    };

    std::string id = newRecordId();
    std::string title;
    std::string message;
    std::string button;        // the confirming button's label
    bool destructive = false;  // the confirming button has the destructive role
    std::optional<Button> other;
    std::function<void()> action;
};

}  // namespace brivane
