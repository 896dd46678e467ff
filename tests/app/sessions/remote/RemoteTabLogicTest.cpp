// SPDX-License-Identifier: GPL-3.0-or-later
// What the remote tab shows around its web view, and its two buttons, against the model.
#include <gtest/gtest.h>

#include "app/sessions/remote/RemoteTabLogic.h"
#include "support/InstalledModules.h"
#include "support/ModelFixture.h"

namespace brivane {
namespace {

class NoPage : public RemotePage {
public:
    void load(const std::string&) override {}
    void evaluate(const std::string& script) override { scripts.push_back(script); }
    void allowClipboardRead() override {}
    void readClipboard(std::function<void(const std::string&)>) override {}
    void writeClipboard(const std::string&) override {}
    std::vector<std::string> scripts;
};

class NoRelay : public RemoteRelay {
public:
    std::uint16_t start() override { return 40000; }
    std::string token() const override { return "t"; }
    void stop() override {}
    std::string failure() const override { return {}; }
};

class RemoteTabLogicTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        startModel();
        modules_.emplace(true);  // into this test's support folder
    }
    // A tab of the model with a real session over a page that does nothing.
    std::shared_ptr<RemoteSession> open(Proto proto, const std::string& user, const std::optional<std::string>& password) {
        Conn c = addConn("local", "desk", proto, std::nullopt, password);
        c.username = user;
        model_->store.saveConnection(c, std::nullopt, std::nullopt);
        model_->refresh();
        RemoteSession::Options options;
        options.relays = [](RemoteRelay::Target) { return std::make_unique<NoRelay>(); };
        options.printLine = [](const std::string&) {};
        const AppTab tab{newRecordId(), TabKind::session(c.id)};
        auto session = std::make_shared<RemoteSession>(tab.id, c, *model_, page_, options);
        model_->remotes[tab.id] = session;
        model_->tabs.push_back(tab);
        session->received({{"type", "ready"}});
        return session;
    }

    std::optional<test::InstalledModules> modules_;
    std::shared_ptr<NoPage> page_ = std::make_shared<NoPage>();
};

using Overlay = RemoteTabLogic::Overlay;

TEST_F(RemoteTabLogicTest, TheOverlayAndToolbarFollowTheSession) {
    auto session = open(Proto::vnc, "", std::string("pw"));
    RemoteTabLogic logic(*model_, session);
    EXPECT_EQ(logic.overlay(), Overlay::connecting);
    EXPECT_FALSE(logic.toolbarEnabled());
    EXPECT_EQ(logic.connectingText(), "Connecting to 192.0.2.10\u2026");
    session->start(false);
    session->received({{"type", "status"}, {"status", "connected"}});
    EXPECT_EQ(logic.overlay(), Overlay::none);
    EXPECT_TRUE(logic.toolbarEnabled());
    session->received({{"type", "status"}, {"message", "Bye."}});
    EXPECT_EQ(logic.overlay(), Overlay::closed);
    EXPECT_FALSE(logic.toolbarEnabled());
    EXPECT_EQ(logic.closedMessage(), "Bye.");
    EXPECT_EQ(logic.closedButton(), "Reconnect");
    session->received({{"type", "status"}, {"message", "No."}, {"auth", true}});
    EXPECT_EQ(logic.closedButton(), "Try Another Password");
}

TEST_F(RemoteTabLogicTest, ToolbarItemsAndAddressByProtocolAndLogin) {
    struct Case {
        Proto proto;
        const char* user;
        bool windowsKey;
        bool scale;
        std::string address;
    };
    const Case cases[] = {
        {Proto::rdp, "ops", true, false, "ops@192.0.2.10:3389"},
        {Proto::vnc, "", false, true, "192.0.2.10:5900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RemoteTabLogic logic(*model_, open(c.proto, c.user, std::nullopt));
        EXPECT_EQ(logic.showsWindowsKey(), c.windowsKey);
        EXPECT_EQ(logic.showsScale(), c.scale);
        EXPECT_EQ(logic.address(), c.address);
    }
}

TEST_F(RemoteTabLogicTest, TryAnotherPasswordAsksEvenWithASavedOneAndCloseTabToleratesAGoneTab) {
    auto session = open(Proto::rdp, "ops", std::string("saved"));
    RemoteTabLogic logic(*model_, session);
    session->start(false);
    session->received({{"type", "status"}, {"message", "Refused."}, {"auth", true}});
    logic.reconnect();
    ASSERT_EQ(model_->askpassQueue.size(), 1u);
    EXPECT_EQ(model_->askpassQueue[0].message, "Windows password for ops");

    logic.closeTab();
    EXPECT_TRUE(model_->tabs.empty());
    EXPECT_TRUE(model_->remotes.empty());
    logic.closeTab();  // already gone: nothing happens
    EXPECT_TRUE(model_->tabs.empty());
}

TEST(RemoteTabProgress, PercentRoundsHalvesAwayFromZeroAndTitlesNameThePurpose) {
    const std::pair<double, const char*> cases[] = {{0, "0%"}, {0.125, "13%"}, {0.005, "1%"}, {0.4249, "42%"}, {1, "100%"}};
    for (const auto& [fraction, text] : cases) EXPECT_EQ(RemoteTabLogic::percent(fraction), text) << fraction;
    EXPECT_EQ(RemoteTabLogic::installingTitle(Module::ironRDP), "Installing IronRDP (Remote Desktop in a tab)\u2026");
    EXPECT_EQ(RemoteTabLogic::installingTitle(Module::noVNC), "Installing noVNC (VNC in a tab)\u2026");
    ModuleStore store;
    EXPECT_EQ(RemoteTabLogic::fraction(store, Module::noVNC), 0.0);
}

}  // namespace
}  // namespace brivane
