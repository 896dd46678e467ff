// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns what a failed ssh wrote to standard error into the one sentence the user reads: the
// known failures (refused login, changed host key, …) get a fixed sentence, anything else is
// ssh's own text on one line. File transfer and key installation share it.
#include <string>

namespace brivane {

class SshErrorText {
public:
    static std::string explain(const std::string& errorOutput, int exitStatus);
};

}  // namespace brivane
