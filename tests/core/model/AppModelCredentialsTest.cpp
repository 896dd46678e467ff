// SPDX-License-Identifier: GPL-3.0-or-later
// The credentials the askpass sheet offers for a connection and where it makes new ones.
#include <gtest/gtest.h>

#include "support/ModelFixture.h"

namespace brivane {
namespace {

class AppModelCredentialsTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        startModel();
    }
    std::vector<std::string> names(const std::vector<Cred>& creds) {
        std::vector<std::string> list;
        for (const Cred& c : creds) list.push_back(c.name);
        return list;
    }
};

TEST_F(AppModelCredentialsTest, OwnWorkspaceFirstThenTheLibraryEachByName) {
    const std::string doc = addWorkspace("team.brvz");
    addCred(kLocalDocId, "lib 10");
    addCred(kLocalDocId, "lib 9");
    addCred(doc, "team b");
    addCred(doc, "team a");
    const std::string other = addWorkspace("other.brvz");
    addCred(other, "elsewhere");
    const Conn inTeam = addConn(doc, "web");
    const Conn inLibrary = addConn(kLocalDocId, "db");
    Conn adhoc;
    adhoc.docId = kAdhocDocId;

    EXPECT_EQ(names(model_->credentialsFor(inTeam)), (std::vector<std::string>{"team a", "team b", "lib 9", "lib 10"}));
    EXPECT_EQ(names(model_->credentialsFor(inLibrary)), (std::vector<std::string>{"lib 9", "lib 10"}));
    // A Quick Connect connection has no workspace of its own: every open one's come first.
    EXPECT_EQ(names(model_->credentialsFor(adhoc)),
              (std::vector<std::string>{"elsewhere", "team a", "team b", "lib 9", "lib 10"}));

    EXPECT_EQ(model_->credentialDocument(inTeam), doc);
    EXPECT_EQ(model_->credentialDocument(inLibrary), kLocalDocId);
    EXPECT_EQ(model_->credentialDocument(adhoc), kLocalDocId);
}

}  // namespace
}  // namespace brivane
