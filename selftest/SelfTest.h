// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command-line test modes. Each returns the process exit code; the entry exits with it and
// never opens a window.
#include <ostream>
#include <string>
#include <vector>

namespace brivane {

class SelfTest {
public:
    // "--selftest <scratch folder> [<file.rtsz> [<protected.rtsz> <password>]]"
    static int run(const std::vector<std::string>& args, std::ostream& out);
};

}  // namespace brivane
