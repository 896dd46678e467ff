// SPDX-License-Identifier: GPL-3.0-or-later
// What an updater is built with: the compiled-in settings, and the stand-ins a test run names.
#include "sessions/update/UpdaterConfig.h"

#include <gtest/gtest.h>

#include "core/util/Version.h"
#include "sessions/update/ReleaseBuild.h"
#include "support/EnvGuard.h"

namespace brivane {
namespace {

TEST(UpdaterConfig, ComesFromTheBuildAndInTestRunsFromTheTestVariables) {
    test::EnvGuard api("BRIVANE_TEST_RELEASES_API", std::nullopt), repo("BRIVANE_TEST_RELEASES_REPO", std::nullopt),
        version("BRIVANE_TEST_VERSION", std::nullopt);
    UpdaterConfig built = UpdaterConfig::fromBuild();
    EXPECT_EQ(built.current, kVersion);
    EXPECT_EQ(built.repo, release::kRepo);
    EXPECT_EQ(built.apiBase, release::kApiBase);
    EXPECT_EQ(built.publicKey, release::kPublicKey);
    EXPECT_EQ(built.id, kApplicationId);
    EXPECT_FALSE(built.testMode);
    // The folder holding the "bin" of the running executable.
    EXPECT_EQ(built.installFolder, std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path());

    api.set("http://127.0.0.1:9");
    repo.set("test/brivane");
    version.set("0.9");
    UpdaterConfig test = UpdaterConfig::fromBuild();
    EXPECT_TRUE(test.testMode);
    EXPECT_EQ(test.apiBase, "http://127.0.0.1:9");
    EXPECT_EQ(test.repo, "test/brivane");
    EXPECT_EQ(test.current, "0.9");
    EXPECT_EQ(test.webBase, release::kWebBase) << "the web origin has no stand-in";
}

}  // namespace
}  // namespace brivane
