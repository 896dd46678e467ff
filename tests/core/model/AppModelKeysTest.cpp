// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>

#include "core/util/Version.h"
#include "support/ModelFixture.h"

namespace brivane {
namespace {

// Splits text into lines without their newline characters; with std::getline a trailing newline
// adds no empty last line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class AppModelKeysTest : public test::ModelFixture {
protected:
    AppModel& model() { return *model_; }
    // Key shared by the tests; the fake key port looks its public key up under the name id_work.
    const SshKey work_{"id_work", "ED25519", "SHA256:abc", "me@laptop"};
};

// Each copy clears the clipboard before writing, so a key with no public key leaves the clipboard
// empty rather than holding the previous key.
TEST_F(AppModelKeysTest, CopyingAPublicKeyClearsTheClipboardFirst) {
    startModel();
    keys_->publicKeys["id_work"] = "ssh-ed25519 AAAAwork me@laptop";
    model().copyPublicKey(work_);
    EXPECT_EQ(clipboard_->text, "ssh-ed25519 AAAAwork me@laptop");
    EXPECT_EQ(model().toast->text, "Public key copied");
    EXPECT_FALSE(model().toast->isError);

    model().copyPublicKey(SshKey{"id_gone", "", "", ""});
    EXPECT_FALSE(clipboard_->text) << "the clipboard stays empty";
    // Two clears, one per call, including the call that found no key.
    EXPECT_EQ(clipboard_->clears, 2);
    EXPECT_EQ(model().toast->text, "There is no public key for id_gone.");
    EXPECT_TRUE(model().toast->isError);
}

// deleteKey only asks; nothing is removed until the confirming action runs, and the list is
// reloaded from the key port only after a removal succeeds.
TEST_F(AppModelKeysTest, DeletingAKeyAsksThenTrashesItAndReloadsTheList) {
    startModel();
    keys_->keys = {work_, SshKey{"id_old", "RSA", "", ""}};
    model().keys = keys_->keys;
    model().deleteKey(work_);
    ASSERT_TRUE(model().confirming);
    EXPECT_EQ(model().confirming->title, "Delete key \u201cid_work\u201d?");
    EXPECT_EQ(model().confirming->message,
              "The key pair is moved to the Trash. Servers that only accept this key will refuse you.");
    EXPECT_EQ(model().confirming->button, "Move to Trash");
    EXPECT_TRUE(model().confirming->destructive);
    EXPECT_TRUE(keys_->removed.empty());

    // removeError makes the fake removal fail, and its sentence is shown verbatim as the toast.
    keys_->removeError = "Can't move id_work to the Trash: no Trash here.";
    model().confirming->action();
    EXPECT_EQ(model().toast->text, "Can't move id_work to the Trash: no Trash here.");
    EXPECT_EQ(model().keys.size(), 2u) << "the list stays as it was";

    keys_->removeError.reset();
    // The same confirming action runs a second time, so it remains usable after a failed attempt.
    model().confirming->action();
    EXPECT_EQ(keys_->removed, std::vector<std::string>{"id_work"});
    ASSERT_EQ(model().keys.size(), 1u);
    EXPECT_EQ(model().keys[0].name, "id_old");
}

// Installing a key starts ssh with a token; askpass questions carrying that token are answered
// from the connection's saved password, and the install's callback reports the end.
TEST_F(AppModelKeysTest, InstallAnswersSshsQuestionsLikeASessionAndReportsWhenSshEnds) {
    startModel();
    keys_->publicKeys["id_work"] = "ssh-ed25519 AAAAwork me@laptop";
    const Conn server = addConn("local", "build box", Proto::ssh, std::nullopt, std::string("server pw"));

    // An unreadable public key is reported before any ssh process is started.
    model().installKey(SshKey{"id_missing", "", "", ""}, server);
    EXPECT_EQ(model().toast->text, "Can't read the public key of id_missing.");
    EXPECT_TRUE(keys_->installs.empty()) << "no ssh starts";

    model().installKey(work_, server);
    ASSERT_EQ(keys_->installs.size(), 1u);
    const auto install = keys_->installs[0];
    EXPECT_EQ(install.publicKey, "ssh-ed25519 AAAAwork me@laptop");
    EXPECT_EQ(install.login.host, server.host);
    EXPECT_EQ(model().installing, "Installing id_work on build box\u2026");
    auto answer = askpass_->ask(install.token, "alice@192.0.2.10's password: ");
    EXPECT_EQ(answer->text, "server pw") << "answered from the connection's saved password";

    // installed(nullopt) signals success: the progress text is cleared and the token's askpass
    // context is dropped.
    install.installed(std::nullopt);
    EXPECT_FALSE(model().installing);
    EXPECT_FALSE(model().askContext.count(install.token));
    EXPECT_EQ(model().toast->text, "id_work installed on build box. You can now use it to log in.");
    EXPECT_FALSE(model().toast->isError);

    model().installKey(work_, server);
    // The first question takes the saved password; asking again with the same token means it was
    // refused, so the second question is queued for the user.
    askpass_->ask(keys_->installs[1].token, "alice@192.0.2.10's password: ");
    auto again = askpass_->ask(keys_->installs[1].token, "alice@192.0.2.10's password: ");
    ASSERT_EQ(model().askpassQueue.size(), 1u) << "the refused password goes to the user";
    EXPECT_FALSE(model().askpassQueue[0].restart) << "an install cannot be restarted";
    // Ending the install with an error answers the question still waiting in the queue, empties
    // the queue and shows the message as an error.
    keys_->installs[1].installed("Authentication failed: the server refused the username, password or key.");
    EXPECT_EQ(again->replies, 1) << "the question of the ended ssh was answered";
    EXPECT_TRUE(model().askpassQueue.empty());
    EXPECT_FALSE(model().installing);
    EXPECT_EQ(model().toast->text, "Authentication failed: the server refused the username, password or key.");
    EXPECT_TRUE(model().toast->isError);
}

TEST_F(AppModelKeysTest, DiagnosticsReportTheLockAndEveryWorkspaceLineByLine) {
    // The model is started without opening the lock, so the first report shows the app locked and
    // the vault closed.
    makeModel().start();  // the lock stays closed
    model().copyDiagnostics();
    // The report is a version line, one app-state line and one line per workspace; here only the
    // local My Connections workspace exists.
    EXPECT_EQ(lines(*clipboard_->text),
              (std::vector<std::string>{
                  "Brivane " + std::string(kVersion),
                  "app locked: true, ask at launch: true, vault open: false",
                  "- My Connections [local] secrets: keychain, key: false, store locked: false, sidebar locked: true, "
                  "folders: 0, connections: 0, credentials: 0",
              }));
    EXPECT_EQ(model().toast->text, "Diagnostics copied. Paste them into a message.");

    openLock();
    const std::string a = addWorkspace("Team.brvz", std::string("team pw"));
    addFolder(a, "racks");
    addConn(a, "web");
    addConn(a, "db");
    addCred(a, "ops");
    const std::string shared = addWorkspace("Shared.rtsz");
    // Dropping the key of the password-protected Team workspace makes it report store locked:
    // true.
    model().store.doc(a).key.reset();
    model().refresh();
    model().copyDiagnostics();
    const std::vector<std::string> report = lines(*clipboard_->text);
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[1], "app locked: false, ask at launch: true, vault open: true");
    EXPECT_EQ(report[3],
              "- Team [brivane] secrets: password, key: false, store locked: true, sidebar locked: true, folders: 1, "
              "connections: 2, credentials: 1");
    // The folder count of the rtsz workspace is read from the store rather than fixed in the test.
    EXPECT_EQ(report[4], "- Shared [rtsz] secrets: keychain, key: false, store locked: false, sidebar locked: false, "
                         "folders: " + std::to_string(model().store.doc(shared).folders.size()) +
                         ", connections: 0, credentials: 0");
    // The report carries only counts and states, never record or host names.
    EXPECT_EQ(clipboard_->text->find("web"), std::string::npos) << "no record names";
    EXPECT_EQ(clipboard_->text->find("192.0.2.10"), std::string::npos) << "no host names";
}

}  // namespace
}  // namespace brivane
