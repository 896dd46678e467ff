// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every offline self-test step works with: the reporter, the scratch folder and the
// arguments after the switch.
#include <filesystem>
#include <string>
#include <vector>

#include "core/store/Store.h"
#include "selftest/Reporter.h"

namespace brivane {

struct SelfTestContext {
    Reporter& report;
    std::filesystem::path scratch;
    std::vector<std::string> args;
    // The suite's one store, created and loaded just before the first step that needs it.
    Store* store = nullptr;
};

// The steps, in the order the run performs them.
void runScryptStep(SelfTestContext& context);
void runVersionOrderStep(SelfTestContext& context);
void runUpdateInstallStep(SelfTestContext& context);
void runHelpStep(SelfTestContext& context);
void runVaultStep(SelfTestContext& context);
void runVaultLockedStep(SelfTestContext& context);
void runLaunchValidationStep(SelfTestContext& context);
void runApplicationCredentialStep(SelfTestContext& context);
void runCredentialImportStep(SelfTestContext& context);
void runRtszRoundTripStep(SelfTestContext& context);
void runProtectedRtszStep(SelfTestContext& context);
void runProtectedOwnWorkspaceStep(SelfTestContext& context);
void runWorkspacePackageStep(SelfTestContext& context);
void runForgottenPasswordStep(SelfTestContext& context);
void runConnectionFileStep(SelfTestContext& context);
void runStoreWrittenRtszStep(SelfTestContext& context);
void runRtszEditStep(SelfTestContext& context);

}  // namespace brivane
