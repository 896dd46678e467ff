// SPDX-License-Identifier: GPL-3.0-or-later
// A saved SFTP connection opened from the sidebar of the main window against the test sshd, with
// the sessions and tab views the application registers: a file-transfer tab that lists both
// sides, whose function keys act only while it is the active tab of the focused pane, and whose
// ssh control master ends with the tab. Pointer and keys come from xdotool through the X server.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>
#include <iterator>

#include "app/sessions/AppSessionFactory.h"
#include "app/sessions/files/FileTransferTab.h"
#include "app/ui/files/FilesUi.h"
#include "app/views/SessionPanes.h"
#include "app/views/TabChip.h"
#include "app/views/TabStrip.h"
#include "app/views/SidebarView.h"
#include "core/records/Uuid.h"
#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/SshCommand.h"
#include "support/ChildProcess.h"
#include "support/ModelFixture.h"
#include "support/ShownMainWindow.h"
#include "support/WidgetTree.h"
#include "support/WindowShots.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::find;
using test::runMainLoopUntil;
using test::xdotool;
using Side = FileTransferModel::Side;
using Status = FileTransferModel::Status;
using Names = std::vector<std::string>;

// Processes whose environment holds the text: every ssh and sftp of a tab carries its token.
std::vector<std::string> processesWith(const std::string& text) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (environment.find(text) != std::string::npos) found.push_back(pid);
    }
    return found;
}

std::string joined(const Names& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return "[" + text + "]";
}

class FileTransferTabUiTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        sshd_ = test::testSshd();
        if (!sshd_) GTEST_SKIP() << test::kNoSshdReason;
        if (const std::string missing = test::xdotoolMissing(); !missing.empty()) GTEST_SKIP() << missing;
        ::setenv("BRIVANE_HOME", (home_.path() / "support").c_str(), 1);
        ::setenv(SshCommand::kTestKnownHostsVariable, (home_.path() / "known_hosts").c_str(), 1);

        server_ = std::make_shared<AskpassServer>(home_.path() / "askpass.sock");
        auto factory = std::make_shared<AppSessionFactory>();
        FileTransferTab::install(views_, *factory, server_);
        openLock();
        makeModel(factory, server_);
        factory->setModel(model_.get());
        model_->start();
    }

    void TearDown() override {
        if (model_) model_->shutdown();
        window_.close();
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
        ModelFixture::TearDown();
    }

    // An SFTP connection to the test sshd, saved with its password.
    Conn saveConnection() {
        Conn c;
        c.docId = kLocalDocId;
        c.name = "Test server files";
        c.proto = Proto::sftp;
        c.host = sshd_->host;
        c.port = std::stoi(sshd_->port);
        c.username = sshd_->user;
        c.authMethod = AuthMethod::password;
        model_->store.saveConnection(c, sshd_->password, std::nullopt);
        model_->refresh();
        return c;
    }

    MainWindow& show() {
        window_.show(*model_, lock(), views_);
        EXPECT_TRUE(runMainLoopUntil([&] { return window_->get_mapped() && window_->panes()->get_width() > 400; }));
        test::runMainLoopFor(300ms);
        return *window_;
    }

    // Answers the askpass sheet's first question as the user would, and takes it off the queue.
    void answerFirst(const std::string& answer) {
        const AskpassRequest request = model_->askpassQueue.front();
        model_->askpassQueue.erase(model_->askpassQueue.begin());
        model_->publish(AppModel::Field::askpassQueue);
        request.reply(answer, false);
    }

    std::vector<std::string> at(GtkWidget* widget) { return test::xdoPoint(*window_, widget); }
    void click(GtkWidget* widget) {
        std::vector<std::string> command{"mousemove"};
        for (const std::string& a : at(widget)) command.push_back(a);
        for (const char* a : {"click", "1"}) command.push_back(a);
        xdotool(command);
    }
    // F7 typed on the X server, with the pointer over the session panes.
    void pressF7() {
        std::vector<std::string> command{"mousemove"};
        for (const std::string& a : at(GTK_WIDGET(window_->panes()->gobj()))) command.push_back(a);
        for (const char* a : {"key", "F7"}) command.push_back(a);
        xdotool(command);
    }
    // The dialog once shown; after `limit` none (a short wait where none may come).
    static GtkWidget* newFolderDialog(std::chrono::milliseconds limit = 3s) {
        runMainLoopUntil([] { return test::shownWindow("New Folder") != nullptr; }, limit);
        return test::shownWindow("New Folder");
    }

    std::optional<test::TestSshd> sshd_;
    std::shared_ptr<AskpassServer> server_;  // outlives the model, which ModelFixture ends
    WindowViews views_;
    test::ShownMainWindow window_;
};

TEST_F(FileTransferTabUiTest, ASavedConnectionOpensAsAFileTabWhoseKeysActOnlyWhileItIsTheActiveTab) {
    const Conn conn = saveConnection();
    MainWindow& window = show();

    // A double-click on its row connects it.
    GtkWidget* row = find(GTK_WIDGET(window.sidebar()->list().gobj()), conn.id);
    ASSERT_NE(row, nullptr);
    std::vector<std::string> doubleClick{"mousemove"};
    for (const std::string& a : at(row)) doubleClick.push_back(a);
    for (const char* a : {"click", "--repeat", "2", "--delay", "120", "1"}) doubleClick.push_back(a);
    xdotool(doubleClick);
    ASSERT_TRUE(runMainLoopUntil([&] { return model_->tabs.size() == 1; }, 30s)) << model_->tabs.size() << " tabs";
    const AppTab tab = model_->tabs.front();
    EXPECT_EQ(tab.kind, TabKind::files(conn.id)) << "an SFTP connection opens a file-transfer tab";
    EXPECT_EQ(model_->activeTab, tab.id);
    auto files = std::dynamic_pointer_cast<FileTransferModel>(model_->transfer(tab));
    ASSERT_TRUE(files);

    // The host key is the user's to trust; the saved password answers ssh's password question.
    ASSERT_TRUE(runMainLoopUntil([&] { return !model_->askpassQueue.empty() || files->status() != Status::connecting(); },
                                 60s));
    ASSERT_EQ(model_->askpassQueue.size(), 1u) << files->status().message;
    EXPECT_EQ(model_->askpassQueue.front().kind, AskpassRequest::Kind::hostKey);
    answerFirst("yes");
    ASSERT_TRUE(runMainLoopUntil([&] { return files->status() != Status::connecting(); }, 60s));
    ASSERT_EQ(files->status(), Status::connected()) << files->status().message;
    EXPECT_TRUE(model_->askpassQueue.empty()) << "no password was asked for";

    SessionPanes& panes = *window.panes();
    TabContentHost* host = panes.host(tab.id);
    ASSERT_NE(host, nullptr);
    auto* view = dynamic_cast<FileTransferTab*>(host->view());
    ASSERT_NE(view, nullptr) << "the registered view fills the tab";
    EXPECT_TRUE(host->place().shown);
    EXPECT_TRUE(view->view().get_mapped());
    GtkWidget* localPane = find(view->view(), "local-pane");
    GtkWidget* remotePane = find(view->view(), "remote-pane");

    // Both panes list, folders first.
    const fs::path local = files_.path() / "local";
    for (const char* folder : {"zeta", "Alpha"}) fs::create_directories(local / folder);
    for (const char* file : {"b.txt", "a.txt"}) test::writeFile(local / file, file);
    files->cdLocal(local.string());
    EXPECT_EQ(test::tableNames(localPane), (Names{"Alpha", "zeta", "a.txt", "b.txt"}));

    const std::string name = "tab-" + newRecordId();
    const std::string base = files->remote().home + "/" + name;
    files->mkdir(Side::remote, name);
    ASSERT_TRUE(runMainLoopUntil([&] { return !files->busy(); }, 60s));
    files->cdRemote(base);
    ASSERT_TRUE(runMainLoopUntil([&] { return files->remote().path == base; }, 30s)) << files->remote().error.value_or("");
    files->mkdir(Side::remote, "b-folder");
    files->upload({(local / "a.txt").string()});
    const Names remoteRows{"b-folder", "a.txt"};
    EXPECT_TRUE(runMainLoopUntil([&] { return !files->busy() && test::tableNames(remotePane) == remoteRows; }, 60s))
        << joined(test::tableNames(remotePane));
    test::saveShots(window, "file-transfer-tab");
    // At the window's usual width each pane shows all its columns without sideways scrolling.
    for (GtkWidget* pane : {localPane, remotePane}) {
        GtkAdjustment* across = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(find(pane, "table")));
        EXPECT_LE(gtk_adjustment_get_upper(across), gtk_adjustment_get_page_size(across)) << gtk_widget_get_name(pane);
        EXPECT_TRUE(test::fitsItsWidth(pane)) << gtk_widget_get_name(pane);
    }

    // Another tab in front: the hidden file tab ignores F7.
    EXPECT_TRUE(view->view().active());
    model_->show(TabKind::help());
    EXPECT_TRUE(runMainLoopUntil([&] { return !view->view().active(); }, 30s));
    pressF7();
    EXPECT_EQ(newFolderDialog(), nullptr) << "F7 with the Help page in front";

    // Split, with the focus on the left pane (a real click there): still not the file tab's.
    model_->splitRight(tab.id);
    ASSERT_TRUE(model_->isSplit());
    ASSERT_EQ(model_->splitTab, tab.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return 2 * host->get_width() < window.get_width(); }, 30s))
        << "the file view takes half the window";
    EXPECT_TRUE(test::fitsItsWidth(GTK_WIDGET(host->gobj()))) << "the file view fits half the window";
    test::saveShots(window, "file-transfer-tab-split");
    click(GTK_WIDGET(panes.host(*model_->activeTab)->gobj()));
    ASSERT_TRUE(runMainLoopUntil([&] { return !model_->focusRight; }, 30s));
    EXPECT_FALSE(view->view().active());
    pressF7();
    EXPECT_EQ(newFolderDialog(), nullptr) << "F7 with the other pane focused";

    // A click into the file tab's pane makes it the active one: F7 opens the dialog on the window.
    click(find(view->view(), "footer"));
    ASSERT_TRUE(runMainLoopUntil([&] { return model_->focusRight; }, 30s));
    EXPECT_TRUE(view->view().active());
    pressF7();
    GtkWidget* dialog = newFolderDialog(30s);
    ASSERT_NE(dialog, nullptr) << "F7 in the active file tab";
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window.gobj()));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(find(dialog, "file-name"))), "New Folder");
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    EXPECT_TRUE(runMainLoopUntil([] { return !test::shownWindow("New Folder"); }));

    // The test's folder goes; then closing the tab ends its control master.
    files->cdRemote(files->remote().home);
    ASSERT_TRUE(runMainLoopUntil([&] { return files->remote().path == files->remote().home; }, 30s));
    for (const FileItem& item : files->remote().items)
        if (item.path == base) files->deleteItems(Side::remote, {item});
    ASSERT_TRUE(runMainLoopUntil([&] { return !files->busy(); }, 60s));
    const std::string token = files->token();
    EXPECT_FALSE(processesWith(token).empty()) << "the control master runs with the tab's token";
    files.reset();
    view = nullptr;
    click(GTK_WIDGET(window.strip()->chip(tab.id)->closeButton().gobj()));
    ASSERT_TRUE(runMainLoopUntil([&] { return model_->tabs.size() == 1; }, 30s)) << "the chip's close button closes the tab";
    EXPECT_EQ(model_->tabs.front().kind, TabKind::help()) << "the Help tab stays";
    EXPECT_FALSE(model_->transfer(tab));
    EXPECT_TRUE(runMainLoopUntil([&] { return processesWith(token).empty(); }, 30s))
        << "still running: " << joined(processesWith(token));
}

}  // namespace
}  // namespace brivane
