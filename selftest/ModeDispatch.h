// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which command-line test mode the arguments ask for: the first switch found in a fixed order of
// priority, wherever it stands, with the arguments after its first occurrence.
#include <optional>
#include <string>
#include <vector>

namespace brivane {

enum class TestMode { selftest, sshTest, sftpTest };

struct ChosenMode {
    TestMode mode;
    std::vector<std::string> args;
};

std::optional<ChosenMode> chooseMode(const std::vector<std::string>& arguments);

}  // namespace brivane
