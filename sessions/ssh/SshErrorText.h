// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns what a failed ssh wrote to standard error into the one sentence the user reads: the
// known failures (refused login, changed host key, …) get a fixed sentence, anything else is
// ssh's own text on one line. File transfer and key installation share it.
#include <string>

namespace brivane {

class SshErrorText {
public:
    // The exit status of ssh's own failures (connection, host key, login); any other status of a
    // run with a remote command is that command's.
    static constexpr int kSshFailure = 255;
    // A run ended at once because the user cancelled one of its login questions.
    static constexpr const char* kCancelled = "Cancelled.";

    static std::string explain(const std::string& errorOutput, int exitStatus);
    // A remote command that failed: what the server wrote, on one line, never one of the fixed
    // sentences ("Permission denied" from the server's shell is not a refused login).
    static std::string remoteFailure(const std::string& errorOutput, int exitStatus);
};

}  // namespace brivane
