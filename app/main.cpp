// SPDX-License-Identifier: GPL-3.0-or-later
// The one executable: a command-line test mode when asked for one, else the application.
#include <iostream>
#include <string>
#include <vector>

#include "core/secrets/AppLock.h"
#include "core/util/Version.h"
#include "selftest/ModeDispatch.h"
#include "selftest/SelfTest.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);

    // The lock first: its creation carries earlier settings over before anything reads one, and
    // in test mode it opens with an in-memory key without touching the keyring or D-Bus.
    brivane::AppLock::shared();

    if (auto mode = brivane::chooseMode(arguments)) {
        switch (mode->mode) {
            case brivane::TestMode::selftest: return brivane::SelfTest::run(mode->args, std::cout);
        }
    }

    std::cout << "Brivane " << brivane::kVersion
              << ": the window is not part of this build yet; run it with --selftest <scratch folder>.\n";
    return 0;
}
