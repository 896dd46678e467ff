// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A request for the workspace password sheet. `done` gets the typed password (absent: none) and
// the remember flag; false keeps the sheet open (a wrong password), true closes it.
#include <functional>
#include <optional>
#include <string>

#include "core/records/Uuid.h"

namespace brivane {

struct PasswordPrompt {
    enum class Mode { unlock, setPassword, newDocument };
    using Done = std::function<bool(const std::optional<std::string>& password, bool remember)>;

    std::string id = newRecordId();
    Mode mode = Mode::unlock;
    std::optional<std::string> docId;  // absent for a workspace not created yet
    std::string title;
    std::string message;
    Done done;
};

}  // namespace brivane
