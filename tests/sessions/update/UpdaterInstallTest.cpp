// SPDX-License-Identifier: GPL-3.0-or-later
// "Restart to Update": the downloaded package installed over the copy on a worker, then the
// relaunch; or, when it fails, the package shown and the way to install by hand.
#include <gtest/gtest.h>

#include "support/UpdatePackage.h"
#include "support/UpdaterFixture.h"

namespace brivane {
namespace {

using Kind = Updater::State::Kind;

class UpdaterInstallTest : public ::testing::Test, public test::UpdaterFixture {
protected:
    // Checked and downloaded: the package of `version` waits in the download folder.
    Updater& readyWith(const std::string& version, const std::string& announced = "1.5") {
        const std::filesystem::path tree = test::makeTree(dir_ / "build", version);
        const std::filesystem::path package = test::pack(tree, dir_ / "package.tar.gz");
        publish(announced, test::readFile(package), "");
        test::makeInstall(dir_ / "apps", "1.4.9");
        Updater& updater = make(true);
        checkToEnd(true);
        EXPECT_EQ(updater.state().kind, Kind::ready) << updater.state().message;
        return updater;
    }
    std::string installedRelease() { return test::readFile(dir_ / "apps" / "Brivane" / "release.json"); }
};

TEST_F(UpdaterInstallTest, InstallsOnAWorkerThenRelaunchesTheNewCopy) {
    Updater& updater = readyWith("1.5");
    updater.install();
    EXPECT_EQ(updater.state(), Updater::State::installing("1.5"));
    ASSERT_TRUE(test::runMainLoopUntil([this] { return !relaunched_.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(relaunched_, std::vector<std::filesystem::path>{dir_ / "apps" / "Brivane" / "bin" / "brivane"});
    EXPECT_NE(installedRelease().find("\"1.5\""), std::string::npos);
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(UpdaterInstallTest, AFailedInstallShowsThePackageAndHowToInstallByHandAndMayBeTriedAgain) {
    Updater& updater = readyWith("1.6");
    const Updater::State ready = updater.state();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        updater.setHidden(true);
        updater.install();
        ASSERT_TRUE(test::runMainLoopUntil([this, attempt] { return alerts_.size() == std::size_t(attempt) + 1; },
                                           std::chrono::seconds(60)));
        EXPECT_EQ(updater.state(), ready);
        EXPECT_FALSE(updater.hidden());
        EXPECT_EQ(shown_.back(), ready.package);
        EXPECT_EQ(alerts_.back(), "Install Brivane 1.5 by hand|The package doesn't contain Brivane 1.5.\n\n"
                                  "The package is shown in Files: quit Brivane, then unpack it over the old copy.");
    }
    EXPECT_TRUE(relaunched_.empty());
    EXPECT_NE(installedRelease().find("\"1.4.9\""), std::string::npos);
}

TEST_F(UpdaterInstallTest, InstallDoesNothingUnlessAPackageIsReady) {
    Updater& updater = make();
    updater.install();
    EXPECT_EQ(updater.state(), Updater::State::idle());
}

}  // namespace
}  // namespace brivane
