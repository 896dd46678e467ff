// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/TabDescription.h"

#include <gtest/gtest.h>

#include "support/ModelFixture.h"

namespace brivane {
namespace {

// Inherits startModel, addConn and connectAdhoc from the shared model fixture and adds nothing of
// its own, so each test starts from a fresh model.
class TabDescriptionTest : public test::ModelFixture {};

TEST_F(TabDescriptionTest, DescribesEachKindOfTab) {
    AppModel& model = startModel();
    // The four connections are saved under the local document so describe() can find their names
    // by id; the id "gone" matches none of them and gets the generic "Session" title instead.
    const Conn ssh = addConn(kLocalDocId, "db-primary", Proto::ssh);
    const Conn sftp = addConn(kLocalDocId, "Backups", Proto::sftp);
    const Conn rdp = addConn(kLocalDocId, "Build agent", Proto::rdp);
    const Conn vnc = addConn(kLocalDocId, "Render node", Proto::vnc);
    // The third TabLook field is true for every session and file-transfer case and false for the
    // four tool tabs; an sftp connection's file tab takes the bare name, while an ssh one gets "
    // (files)" appended.
    const struct {
        const char* name;
        TabKind kind;
        TabLook expected;
    } cases[] = {
        {"ssh session", TabKind::session(ssh.id), {"db-primary", "terminal", true}},
        {"rdp session", TabKind::session(rdp.id), {"Build agent", "display", true}},
        {"vnc session", TabKind::session(vnc.id), {"Render node", "rectangle.on.rectangle", true}},
        {"sftp session", TabKind::session(sftp.id), {"Backups", "arrow.left.arrow.right", true}},
        {"session of a deleted connection", TabKind::session("gone"), {"Session", "terminal", true}},
        {"file transfer of an ssh connection", TabKind::files(ssh.id), {"db-primary (files)", "arrow.left.arrow.right", true}},
        {"file transfer of an sftp connection", TabKind::files(sftp.id), {"Backups", "arrow.left.arrow.right", true}},
        {"file transfer of a deleted connection", TabKind::files("gone"), {"Session (files)", "arrow.left.arrow.right", true}},
        {"keys", TabKind::keys(), {"SSH Keys", "key.horizontal", false}},
        {"plugins", TabKind::plugins(), {"Plugins", "shippingbox", false}},
        {"help", TabKind::help(), {"Help", "questionmark.circle", false}},
        {"credentials", TabKind::credentials(), {"Credentials", "person.badge.key", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each tab is built with the same id "t", so only its kind decides the look.
        EXPECT_EQ(TabDescription::describe(AppTab{"t", c.kind}, model), c.expected);
    }
}

TEST_F(TabDescriptionTest, NamesAQuickConnectConnectionByItsUnsavedRecord) {
    AppModel& model = startModel();
    // Quick connect stores an unsaved record under the ad hoc document and opens exactly one tab;
    // the title must come from that record's host rather than the "Session" fallback used for
    // unknown ids.
    const Conn adhoc = connectAdhoc("192.0.2.99", std::nullopt);
    ASSERT_EQ(model.tabs.size(), 1u);
    EXPECT_EQ(TabDescription::describe(model.tabs[0], model).title, "192.0.2.99");
    EXPECT_EQ(adhoc.docId, kAdhocDocId);
}

}  // namespace
}  // namespace brivane
