// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every offline self-test step works with: the reporter, the scratch folder and the
// arguments after the switch.
#include <filesystem>
#include <string>
#include <vector>

#include "selftest/Reporter.h"

namespace brivane {

struct SelfTestContext {
    Reporter& report;
    std::filesystem::path scratch;
    std::vector<std::string> args;
};

// The steps, in the order the run performs them.
void runScryptStep(SelfTestContext& context);
void runLaunchValidationStep(SelfTestContext& context);

}  // namespace brivane
