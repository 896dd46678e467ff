// SPDX-License-Identifier: GPL-3.0-or-later
// A saved SFTP connection opened from the sidebar of the main window against the test sshd, with
// the sessions and tab views the application registers: a file-transfer tab that lists both
// sides, whose function keys act only while it is the active tab of the focused pane, and whose
// ssh control master ends with the tab. Pointer and keys come from xdotool through the X server.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>

#include "app/dialogs/AskpassSheet.h"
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
#include "support/NextFrames.h"
#include "support/ShownMainWindow.h"
#include "support/WidgetTree.h"
#include "support/WindowShots.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::find;
using test::processesWith;
using test::runMainLoopUntil;
using test::xdotool;
using Side = FileTransferModel::Side;
using Status = FileTransferModel::Status;
using Names = std::vector<std::string>;

// A column of a table as drawn: its width, the widest its title or cells ask for, and whether
// every cell shows its whole text.
struct ShownColumn {
    std::string title;
    int width = 0;
    int natural = 0;
    bool whole = true;
};

// Whether any label below `widget` is shortened with an ellipsis.
bool ellipsized(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(widget)))) return true;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (ellipsized(c)) return true;
    return false;
}

// The columns of a column view, left to right: its header's titles, and the cells of each row.
std::vector<ShownColumn> shownColumns(GtkWidget* table) {
    std::vector<ShownColumn> columns;
    auto natural = [](GtkWidget* w) {
        int minimum = 0;
        int wanted = 0;
        gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &wanted, nullptr, nullptr);
        return wanted;
    };
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        const std::string type = G_OBJECT_TYPE_NAME(w);
        if (type == "GtkColumnViewTitle") {
            ShownColumn column;
            for (GtkWidget* c = w; c && column.title.empty(); c = gtk_widget_get_first_child(c))
                if (GTK_IS_LABEL(c)) column.title = gtk_label_get_text(GTK_LABEL(c));
            column.width = gtk_widget_get_width(w);
            column.natural = natural(w);
            columns.push_back(column);
            return;
        }
        if (type == "GtkColumnViewCell") {
            std::size_t index = 0;
            for (GtkWidget* s = gtk_widget_get_prev_sibling(w); s; s = gtk_widget_get_prev_sibling(s)) ++index;
            if (index < columns.size()) {
                columns[index].natural = std::max(columns[index].natural, natural(w));
                columns[index].whole = columns[index].whole && !ellipsized(w);
            }
            return;
        }
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(table);
    return columns;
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

    // An SFTP connection to the test sshd, saved with its password unless another user is given.
    Conn saveConnection(const std::optional<std::string>& user = std::nullopt) {
        Conn c;
        c.docId = kLocalDocId;
        c.name = "Test server files";
        c.proto = Proto::sftp;
        c.host = sshd_->host;
        c.port = std::stoi(sshd_->port);
        c.username = user.value_or(sshd_->user);
        c.authMethod = AuthMethod::password;
        model_->store.saveConnection(c, user ? std::nullopt : std::optional(sshd_->password), std::nullopt);
        model_->refresh();
        return c;
    }

    MainWindow& show() {
        window_.show(*model_, lock(), views_);
        EXPECT_TRUE(runMainLoopUntil([&] { return window_->get_mapped() && window_->panes()->get_width() > 400; }));
        EXPECT_TRUE(test::nextFrames(*window_));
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
    // The same, returning once the window has handled it: for a key that should do nothing.
    void pressF7AndWait() { ASSERT_TRUE(test::typeKeys(*window_, GTK_WIDGET(window_->panes()->gobj()), {"F7"})); }
    static GtkWidget* newFolderDialog() {
        runMainLoopUntil([] { return test::shownWindow("New Folder") != nullptr; }, 30s);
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
    for (const char* file : {"b.txt", "a.txt", "upload-file.txt"}) test::writeFile(local / file, file);
    fs::create_directories(local / "Documents");
    files->cdLocal(local.string());
    EXPECT_EQ(test::tableNames(localPane), (Names{"Alpha", "Documents", "zeta", "a.txt", "b.txt", "upload-file.txt"}));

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
    // At the screen's full width the Name column takes the spare width; the others keep their own.
    xdotool({"windowsize", test::windowId(window), "1400", "900"});
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_width() >= 1390; }));
    EXPECT_TRUE(test::nextFrames(window));
    test::saveShots(window, "file-transfer-tab-wide");
    for (GtkWidget* pane : {localPane, remotePane}) {
        SCOPED_TRACE(gtk_widget_get_name(pane));
        const std::vector<ShownColumn> columns = shownColumns(find(pane, "table"));
        ASSERT_EQ(columns.size(), 4u);
        EXPECT_TRUE(columns[0].whole) << "a name is cut short";
        for (std::size_t i = 1; i < columns.size(); ++i)
            EXPECT_LE(columns[i].width, columns[i].natural + 1) << columns[i].title << " has room to spare";
    }

    // Another tab in front: the hidden file tab ignores F7.
    EXPECT_TRUE(view->view().active());
    model_->show(TabKind::help());
    EXPECT_TRUE(runMainLoopUntil([&] { return !view->view().active(); }, 30s));
    pressF7AndWait();
    EXPECT_EQ(test::shownWindow("New Folder"), nullptr) << "F7 with the Help page in front";

    // Split, with the focus on the left pane (a real click there): still not the file tab's.
    model_->splitRight(tab.id);
    ASSERT_TRUE(model_->isSplit());
    EXPECT_TRUE(test::nextFrames(*window_));
    ASSERT_EQ(model_->splitTab, tab.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return 2 * host->get_width() < window.get_width(); }, 30s))
        << "the file view takes half the window";
    EXPECT_TRUE(test::fitsItsWidth(GTK_WIDGET(host->gobj()))) << "the file view fits half the window";
    test::saveShots(window, "file-transfer-tab-split");
    click(GTK_WIDGET(panes.host(*model_->activeTab)->gobj()));
    ASSERT_TRUE(runMainLoopUntil([&] { return !model_->focusRight; }, 30s)) << "the click focused the left pane";
    EXPECT_FALSE(view->view().active());
    pressF7AndWait();
    EXPECT_EQ(test::shownWindow("New Folder"), nullptr) << "F7 with the other pane focused";

    // A click into the file tab's pane makes it the active one: F7 opens the dialog on the window.
    click(find(view->view(), "footer"));
    ASSERT_TRUE(runMainLoopUntil([&] { return model_->focusRight; }, 30s)) << "the click focused the right pane";
    EXPECT_TRUE(view->view().active());
    pressF7();
    GtkWidget* dialog = newFolderDialog();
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

TEST_F(FileTransferTabUiTest, CancelOnThePasswordQuestionEndsSshWithoutSpendingALoginAttempt) {
    ASSERT_FALSE(sshd_->log.empty()) << "scripts/test-sshd.sh names the server's log in TEST_SSHD_LOG";
    // A user name of this run alone: the server's log counts only our attempts, whatever else logs in.
    const std::string user = "brivane-cancel-" + newRecordId().substr(0, 8);
    const Conn conn = saveConnection(user);
    views_.askpass = [](AppModel& model, Gtk::Window& parent, const AskpassRequest& request) {
        return std::unique_ptr<Gtk::Window>(std::make_unique<AskpassSheet>(&parent, model, request));
    };
    MainWindow& window = show();
    model_->connect(conn);
    ASSERT_EQ(model_->tabs.size(), 1u);
    const AppTab tab = model_->tabs.front();
    auto files = std::dynamic_pointer_cast<FileTransferModel>(model_->transfer(tab));
    ASSERT_TRUE(files);
    const std::string token = files->token();

    // The user trusts the host key in the askpass sheet, then cancels the password question.
    GtkWidget* sheet = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (sheet = test::shownWindow("Trust " + sshd_->host + "?")) != nullptr; }, 60s))
        << files->status().message;
    test::press(find(sheet, "default"));
    const std::string title = "Password for " + user + "@" + sshd_->host;
    ASSERT_TRUE(runMainLoopUntil([&] { return (sheet = test::shownWindow(title)) != nullptr; }, 60s))
        << files->status().message;
    EXPECT_FALSE(processesWith(token).empty()) << "ssh waits for the answer";
    test::press(find(sheet, "cancel"));

    // ssh ends at once; the tab shows the attempt failed, with Reconnect.
    EXPECT_EQ(files->status(), Status::failed("Cancelled."));
    auto* view = dynamic_cast<FileTransferTab*>(window.panes()->host(tab.id)->view());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return test::shown(find(view->view(), "failure")); }));
    EXPECT_EQ(test::labelText(find(view->view(), "failure")), "Cancelled.");
    EXPECT_TRUE(runMainLoopUntil([&] { return !test::shownWindow(title); })) << "the sheet closes";
    test::saveShots(window, "file-transfer-cancelled");
    std::set<std::string> left;
    EXPECT_TRUE(runMainLoopUntil([&] { return processesWith(token).empty() && (left = test::sshChildren()).empty(); },
                                 30s))
        << "still running: " << joined(processesWith(token)) << ", ssh children: " << left.size();
    std::optional<std::size_t> failed;
    ASSERT_TRUE(runMainLoopUntil([&] { return (failed = test::failedLoginsOf(*sshd_, user)).has_value(); }, 60s))
        << test::readFile(sshd_->log);
    EXPECT_EQ(*failed, 0u) << test::readFile(sshd_->log);
}

}  // namespace
}  // namespace brivane
