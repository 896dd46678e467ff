// SPDX-License-Identifier: GPL-3.0-or-later
// The one executable: a command-line test mode when asked for one, else the application.
#include <iostream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "selftest/ModeDispatch.h"
#include "selftest/SelfTest.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);

    if (auto mode = brivane::chooseMode(arguments)) {
        switch (mode->mode) {
            case brivane::TestMode::selftest: return brivane::SelfTest::run(mode->args, std::cout);
        }
    }

    // Only now GTK, D-Bus and the settings: the application lock is created when the instance
    // that stays starts up.
    return brivane::Application::create()->run(argc, argv);
}
