// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The state a session's tab shows: connecting, connected, or closed with a message.
#include <string>

namespace brivane {

struct SessionStatus {
    enum class State { connecting, connected, closed };

    State state = State::connecting;
    std::string message;  // closed only

    bool operator==(const SessionStatus&) const = default;
};

}  // namespace brivane
