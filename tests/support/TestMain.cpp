// SPDX-License-Identifier: GPL-3.0-or-later
// The test binary's entry. Clients that build their askpass environment from the running
// executable make ssh start this binary as its askpass program; it then answers as the
// application does, instead of running the tests.
#include <gtest/gtest.h>

#include "sessions/ssh/Askpass.h"

int main(int argc, char** argv) {
    brivane::Askpass::runHelperIfNeeded(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
