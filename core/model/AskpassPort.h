// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the model needs of the askpass socket server: a place for its prompt handler and a start.
// The handler runs on the main context; `reply` must be called exactly once (absent = cancel).
#include <functional>
#include <optional>
#include <string>

namespace brivane {

class AskpassPort {
public:
    using Reply = std::function<void(std::optional<std::string> answer)>;
    using Handler = std::function<void(const std::string& token, const std::string& prompt, Reply reply)>;

    virtual ~AskpassPort() = default;
    virtual void setHandler(Handler handler) = 0;
    // Starts listening; a socket that cannot be made leaves the server silent.
    virtual void start() = 0;
};

}  // namespace brivane
