// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// BRIVANE_TEST_QUIT: the application quits that many seconds after the main window first shows.
// TODO(shell): the model's start takes this over once it exists; then this file goes.
#include <functional>
#include <optional>
#include <string>

namespace brivane {

class TestQuitHook {
public:
    static constexpr const char* kVariable = "BRIVANE_TEST_QUIT";

    // The whole value read as a decimal number, with an optional exponent; anything else
    // (white space, trailing characters, inf, hexadecimal) is unreadable.
    static std::optional<double> seconds(const std::string& value);
    // Schedules `quit` on the main context when the variable holds a readable number.
    static void schedule(std::function<void()> quit);
};

}  // namespace brivane
