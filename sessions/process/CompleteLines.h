// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output read from a pipe, handed on a whole line at a time: a read can end inside a line or
// inside a UTF-8 character, and neither can be judged until the rest has come.
#include <string>
#include <string_view>

namespace brivane {

class CompleteLines {
public:
    // The complete lines (ending in "\n" or "\r") among all that has come so far; keeps the rest.
    std::string take(std::string_view bytes);
    // What is left once the output has ended.
    std::string rest();

private:
    std::string pending_;
};

}  // namespace brivane
