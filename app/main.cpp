// SPDX-License-Identifier: GPL-3.0-or-later
// The one executable: a command-line test mode when asked for one, else the application.
#include <iostream>
#include <string>
#include <vector>

#include "selftest/ModeDispatch.h"
#include "core/util/Version.h"
#include "selftest/SelfTest.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);

    if (auto mode = brivane::chooseMode(arguments)) {
        switch (mode->mode) {
            case brivane::TestMode::selftest: return brivane::SelfTest::run(mode->args, std::cout);
        }
    }

    std::cout << "Brivane " << brivane::kVersion
              << ": the window is not part of this build yet; run it with --selftest <scratch folder>.\n";
    return 0;
}
