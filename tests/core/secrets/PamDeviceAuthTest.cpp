// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/PamDeviceAuth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/TestPamStack.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// Each case writes the one-password stack (support/TestPamStack.h) for the service it needs.
class PamDeviceAuthTest : public ::testing::Test {
protected:
    // Writes the stack under the throwaway service name "unused" only to capture its text and
    // options, then deletes that file so that each case decides which service files exist. An
    // empty result from writeTestPamStack means pam_exec.so is missing, and the whole fixture is
    // skipped.
    void SetUp() override {
        auto options = test::writeTestPamStack(dir_.path(), "unused");
        if (!options) GTEST_SKIP() << "pam_exec.so is not installed";
        options_ = *options;
        stack_ = test::readFile(options_.configDir / "unused");
        fs::remove(options_.configDir / "unused");
    }

    TempDir dir_;
    // The captured stack text, written again under whatever service name a case needs.
    std::string stack_;
    PamDeviceAuth::Options options_;
};

TEST_F(PamDeviceAuthTest, ChecksTheTypedPasswordWithTheBrivaneServiceOrTheDefaultStack) {
    // The config folder is wiped on each pass, so exactly one service file exists at a time: first
    // "brivane", then only "other". Both passes must accept the right password and reject the
    // wrong one.
    for (const char* service : {"brivane", "other"}) {
        SCOPED_TRACE(service);
        fs::remove_all(options_.configDir);
        fs::create_directories(options_.configDir);
        writeFile(options_.configDir / service, stack_);

        // check is the synchronous path: it returns the reply directly and needs neither an asker
        // nor the main loop.
        auto right = PamDeviceAuth::check(options_, SecretBytes(std::string_view("right horse")));
        EXPECT_EQ(right.outcome, DeviceAuth::Outcome::success);
        auto wrong = PamDeviceAuth::check(options_, SecretBytes(std::string_view("wrong horse")));
        EXPECT_EQ(wrong.outcome, DeviceAuth::Outcome::failed);
        EXPECT_EQ(wrong.message, "That isn't your login password.");
    }
}

TEST_F(PamDeviceAuthTest, AsksUpToThreeTimesThenRepliesOnTheMainContext) {
    writeFile(options_.configDir / "brivane", stack_);
    PamDeviceAuth auth(options_);
    // With no asker set there is no way to get a password, so a reason is reported; setting one
    // below clears it.
    EXPECT_TRUE(auth.unavailableReason()) << "no one to ask yet";

    std::vector<std::optional<std::string>> typed;  // the answers, one per question
    std::vector<DeviceAuth::Question> asked;
    int dismissed = 0;
    // The asker answers from typed by turn: question n gets typed[n], and a missing or nullopt
    // entry is answered with nullopt, which the cases treat as the user cancelling. The second
    // callback counts dismissals.
    auth.setPasswordAsker(
        [&](const DeviceAuth::Question& question, auto answer) {
            const std::size_t turn = asked.size();
            asked.push_back(question);
            const auto& next = turn < typed.size() ? typed[turn] : std::nullopt;
            answer(next ? std::optional<SecretBytes>(SecretBytes(*next)) : std::nullopt);
        },
        [&] { ++dismissed; });
    EXPECT_FALSE(auth.unavailableReason());

    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> typed;
        DeviceAuth::Outcome expected;
        std::size_t questions;
    };
    const Case cases[] = {
        {"cancelled", {std::nullopt}, DeviceAuth::Outcome::cancelled, 1},
        {"right", {"right horse"}, DeviceAuth::Outcome::success, 1},
        {"wrong then right", {"wrong horse", "right horse"}, DeviceAuth::Outcome::success, 2},
        {"wrong then cancelled", {"wrong horse", std::nullopt}, DeviceAuth::Outcome::cancelled, 2},
        {"wrong three times", {"wrong horse", "wrong horse", "wrong horse", "right horse"},
         DeviceAuth::Outcome::failed, 3},
    };
    const auto mainThread = std::this_thread::get_id();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typed = c.typed;
        asked.clear();
        dismissed = 0;
        std::optional<DeviceAuth::Reply> reply;
        std::thread::id repliedOn;
        // The reply callback records the thread it ran on, so the test can check that the result
        // is handed back to the main thread and not delivered from a worker.
        auth.authenticate({"unlock", "Cancel", std::nullopt}, [&](DeviceAuth::Reply r) {
            reply = r;
            repliedOn = std::this_thread::get_id();
        });
        // The reply arrives through the main context, so the loop must be spun for it to be
        // delivered; 30 seconds bounds a hung worker.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return reply.has_value(); }, std::chrono::seconds(30)));
        EXPECT_EQ(reply->outcome, c.expected);
        EXPECT_EQ(repliedOn, mainThread);
        // Exactly one dismissal per authenticate call, whether it ends in success, failure or
        // cancel.
        EXPECT_EQ(dismissed, 1) << "settled once";
        ASSERT_EQ(asked.size(), c.questions);
        EXPECT_EQ(asked[0].reason, "unlock");
        // Only the first question comes without a problem; every retry carries the wrong-password
        // message.
        EXPECT_FALSE(asked[0].problem);
        for (std::size_t i = 1; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].reason, "unlock");
            EXPECT_EQ(asked[i].problem, "That isn't your login password.");
        }
        if (c.expected == DeviceAuth::Outcome::failed) {
            EXPECT_EQ(reply->message, "That isn't your login password.");
        }
    }
}

TEST_F(PamDeviceAuthTest, NoReplyReachesAnAuthenticatorThatIsGone) {
    writeFile(options_.configDir / "brivane", stack_);
    bool replied = false;
    {
        PamDeviceAuth auth(options_);
        auth.setPasswordAsker([](const DeviceAuth::Question&, auto answer) {
            answer(SecretBytes(std::string_view("right horse")));
        });
        // The authenticator is destroyed at the end of this block while its reply may still be
        // queued for the main loop.
        auth.authenticate({"unlock", "Cancel", std::nullopt}, [&](DeviceAuth::Reply) { replied = true; });
    }
    // The worker has finished (joined by the destructor); its queued reply must do nothing.
    test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(replied);
}

}  // namespace
}  // namespace brivane
