// SPDX-License-Identifier: GPL-3.0-or-later
// The SSH keys page and the key generation sheet as a user drives them in the main window, under
// Xvfb, over a model with the real key files (ssh-keygen in a home of the test's own), the desktop
// clipboard and the askpass server; installing goes to the test sshd.
#include <adwaita.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dialogs/AskpassSheet.h"
#include "app/DesktopClipboard.h"
#include "app/EditorViews.h"
#include "app/FileChoosers.h"
#include "app/pages/KeyViews.h"
#include "app/views/WindowSurfaces.h"
#include "core/records/Uuid.h"
#include "core/util/GObjectPtr.h"
#include "sessions/keys/Keys.h"
#include "sessions/keys/KeysService.h"
#include "sessions/process/ProcessRunner.h"
#include "sessions/ssh/AskpassServer.h"
#include "sessions/ssh/SshCommand.h"
#include "support/ChildProcess.h"
#include "support/FolderLock.h"
#include "support/ModelFixture.h"
#include "support/ShownMainWindow.h"
#include "support/TempHome.h"
#include "support/WidgetTree.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::find;
using test::press;
using test::runMainLoopUntil;
using test::shown;
using test::shownWindow;
using test::usable;

// Window title by which `shownWindow` finds the generation sheet; `openSheet` and the tests wait
// on it appearing and disappearing, so it must match the sheet's own title.
constexpr const char* kSheetTitle = "Generate SSH key";

// Null-safe: a row that `find` did not find, or one without a subtitle, gives an empty string, so
// a `starts_with` check fails instead of crashing.
std::string subtitleOf(GtkWidget* row) {
    const char* text = row ? adw_action_row_get_subtitle(ADW_ACTION_ROW(row)) : nullptr;
    return text ? text : "";
}

// The sheet is making a key: its spinner turns.
bool busy(GtkWidget* sheet) { return gtk_spinner_get_spinning(GTK_SPINNER(find(sheet, "generating"))); }

// Labels of the drop-down's items in model order, so a test can compare the whole offer at once;
// every item is taken to be a `GtkStringObject`.
std::vector<std::string> optionsOf(GtkWidget* dropDown) {
    std::vector<std::string> options;
    GListModel* model = gtk_drop_down_get_model(GTK_DROP_DOWN(dropDown));
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
        // `g_list_model_get_item` returns a new reference; `adopt` takes it so each item is
        // released at the end of its turn of the loop.
        GObjectPtr<GtkStringObject> item = adopt(GTK_STRING_OBJECT(g_list_model_get_item(model, i)));
        options.emplace_back(gtk_string_object_get_string(item.get()));
    }
    return options;
}

// The selected item is not adopted, since GTK returns it without a reference; no selection gives
// an empty string.
std::string selectedOption(GtkWidget* dropDown) {
    auto* item = GTK_STRING_OBJECT(gtk_drop_down_get_selected_item(GTK_DROP_DOWN(dropDown)));
    return item ? gtk_string_object_get_string(item) : "";
}

// The clipboard's text as another program would paste it; absent when it holds none.
std::optional<std::string> clipboardText() {
    // Shared by this function and the async callback; the shared pointer keeps it alive even if
    // the wait below times out and the function returns before the callback runs.
    struct Read {
        bool done = false;
        std::optional<std::string> text;
    };
    // Starts an asynchronous read; a heap copy of the shared pointer travels as user data and is
    // deleted by the callback, once, when the read finishes.
    auto read = std::make_shared<Read>();
    gdk_clipboard_read_text_async(
        gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership of the heap copy passed as user data, so it is freed however the
            // callback ends.
            std::unique_ptr<std::shared_ptr<Read>> owner(static_cast<std::shared_ptr<Read>*>(data));
            GError* raw = nullptr;
            // On failure, such as a clipboard with no text, nothing is stored and the result stays
            // absent; the error is only wrapped so it gets freed.
            GCharPtr text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &raw));
            GErrorPtr error(raw);
            if (text) (*owner)->text = text.get();
            (*owner)->done = true;
        },
        new std::shared_ptr<Read>(read));
    // Spins the main loop until the callback has run; a timeout fails the expectation and returns
    // absent.
    EXPECT_TRUE(runMainLoopUntil([&] { return read->done; })) << "the clipboard did not answer";
    return read->text;
}

// Drives the keys page over a home of the test's own, so the keys made, listed, imported and
// trashed are files under `user_`. Members are built in declaration order: `user_` comes first
// because the known-hosts file and the askpass socket are paths inside it.
class KeysUiTest : public test::ModelFixture {
protected:
    // Closing first keeps the window from reacting to a model that is being destroyed.
    void TearDown() override {
        // The window goes before the model it shows.
        window_.close();
        ModelFixture::TearDown();
    }
    // Gives the model real services instead of the fixture's defaults: the askpass server on this
    // home's socket, a keys service that asks through it, the desktop clipboard and the same file
    // choosers the page views use.
    void chooseServices(ModelServices& services) override {
        services.askpass = askpassServer_;
        services.keys = std::make_shared<KeysService>(askpassServer_, settings_);
        services.clipboard = std::make_shared<DesktopClipboard>();
        services.filePanels = choosers_;
    }

    // An ed25519 key with size 0 and a default-constructed passphrase, written into this test's
    // home.
    static void makeKey(const std::string& name, const std::string& comment) {
        Keys::generate(name, "ed25519", 0, comment, SecretBytes());
    }

    // The main window with the keys tab in front.
    void showPage() {
        // The views must be registered before the window is shown so the keys tab can build its
        // page.
        addKeyViews(views_, choosers_);
        window_.show(*model_, lock(), views_);
        model_->show(TabKind::keys());
        // Stores the page in `page_` once it is both found and mapped; `row`, `inRow` and
        // `openSheet` all search under it.
        ASSERT_TRUE(runMainLoopUntil([&] { return (page_ = find(*window_, "keys-view")) && gtk_widget_get_mapped(page_); }));
    }
    // Each key's row is named after its file name with a "key:" prefix.
    GtkWidget* row(const std::string& keyName) { return find(page_, "key:" + keyName); }
    GtkWidget* inRow(const std::string& keyName, const char* widget) { return find(row(keyName), widget); }
    // Selects by label: the option's position in the model is its index. An absent option fails
    // the test and leaves the selection as it was.
    void pick(const std::string& keyName, const std::string& option) {
        GtkWidget* dropDown = inRow(keyName, "install-target");
        const std::vector<std::string> options = optionsOf(dropDown);
        const auto found = std::find(options.begin(), options.end(), option);
        ASSERT_NE(found, options.end()) << option;
        gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown), static_cast<guint>(found - options.begin()));
    }

    // Returns null when the sheet never shows, after the failed expectation has been recorded.
    GtkWidget* openSheet() {
        press(find(page_, "generate-key"));
        EXPECT_TRUE(runMainLoopUntil([] { return shownWindow(kSheetTitle) != nullptr; }));
        return shownWindow(kSheetTitle);
    }

    test::TempHome user_;
    // For the fixture's lifetime, points the known-hosts variable ssh commands read at a file
    // inside this home.
    test::EnvGuard knownHosts_{SshCommand::kTestKnownHostsVariable, (user_.root() / "known_hosts").string()};
    // The askpass socket lives in this home as well, so parallel runs use different sockets.
    std::shared_ptr<AskpassServer> askpassServer_ = std::make_shared<AskpassServer>(user_.root() / "askpass.sock");
    WindowViews views_;
    // The parent window is looked up each time a chooser opens, so it sees the window shown after
    // the fixture was built.
    std::shared_ptr<FileChoosers> choosers_ =
        std::make_shared<FileChoosers>([this]() -> Gtk::Window* { return window_.get(); });
    test::ShownMainWindow window_;
    GtkWidget* page_ = nullptr;
};

// Two keys and four connections of mixed protocols; only the SSH ones should become install
// targets.
TEST_F(KeysUiTest, ListsTheKeysAndOffersOnlySshConnectionsAsInstallTargets) {
    makeKey("id_ed25519", "me@laptop");
    makeKey("work", "");
    startModel();
    const std::string doc = addWorkspace("w.brvz");
    addConn(doc, "Web", Proto::ssh);
    addConn(doc, "Files", Proto::sftp);
    addConn(doc, "Desk", Proto::rdp);
    const Conn db = addConn(doc, "Db", Proto::ssh);
    showPage();

    EXPECT_FALSE(shown(find(page_, "no-keys")));
    EXPECT_FALSE(shown(find(page_, "install-progress")));
    const std::string first = subtitleOf(row("id_ed25519"));
    // The subtitle begins with the key type and comment; its fingerprint follows on a later line.
    EXPECT_TRUE(first.starts_with("ED25519 \u00b7 me@laptop\n")) << first;
    EXPECT_NE(first.find("SHA256:"), std::string::npos) << first;

    // Expected offer: the placeholder, then every SSH connection in the model's order; Web and Db
    // qualify, Files (SFTP) and Desk (RDP) do not, giving 3 entries.
    std::vector<std::string> expected = {"Choose\u2026"};
    for (const Conn& conn : model_->connections)
        if (conn.proto == Proto::ssh) expected.push_back(conn.name);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(optionsOf(inRow("work", "install-target")), expected);
    // Install stays unusable while the placeholder is selected.
    EXPECT_FALSE(usable(inRow("work", "install")));

    pick("work", "Web");
    EXPECT_TRUE(usable(inRow("work", "install")));
    // Each row has its own drop-down: picking in one leaves the other on the placeholder.
    EXPECT_FALSE(usable(inRow("id_ed25519", "install"))) << "the other row keeps its own choice";
    EXPECT_EQ(selectedOption(inRow("id_ed25519", "install-target")), "Choose\u2026");
    pick("work", "Choose\u2026");
    EXPECT_FALSE(usable(inRow("work", "install")));

    // One running installation disables every row and shows its line.
    pick("work", "Web");
    // Setting and publishing the field plays a running installation without any server.
    model_->installing = "Installing work on Web\u2026";
    model_->publish(AppModel::Field::installing);
    EXPECT_TRUE(shown(find(page_, "install-progress")));
    EXPECT_EQ(test::labelText(find(page_, "install-progress-text")), "Installing work on Web\u2026");
    EXPECT_FALSE(usable(inRow("work", "install")));
    model_->installing.reset();
    model_->publish(AppModel::Field::installing);
    EXPECT_FALSE(shown(find(page_, "install-progress")));
    EXPECT_TRUE(usable(inRow("work", "install")));

    // A target deleted after it was picked: Install does nothing.
    pick("work", "Db");
    // Deleting the picked target and refreshing leaves the placeholder and Web, 2 options; the
    // toast is cleared first so any toast seen afterwards comes from the press.
    model_->store.deleteConnection(db.id);
    model_->refresh();
    EXPECT_EQ(optionsOf(inRow("work", "install-target")).size(), 2u);
    model_->toast.reset();
    press(inRow("work", "install"));
    EXPECT_FALSE(model_->installing);
    EXPECT_FALSE(model_->toast);

    // With the keys folder gone, a fresh listing is empty, and the page swaps the list for its
    // empty placeholder.
    fs::remove_all(user_.ssh());
    model_->keys = Keys::list();
    model_->publish(AppModel::Field::keys);
    EXPECT_TRUE(shown(find(page_, "no-keys")));
    EXPECT_FALSE(shown(find(page_, "keys")));
}

TEST_F(KeysUiTest, InstallsAKeyOnTheChosenConnectionWithItsProgressRow) {
    // Needs the test sshd, its second account and root to read that account's files; otherwise the
    // test is skipped.
    const std::optional<test::TestSshd> sshd = test::testSshd();
    if (!sshd) GTEST_SKIP() << test::kNoSshdReason;
    if (sshd->user2.empty()) GTEST_SKIP() << "TEST_SSHD_USER2 is not set: scripts/test-sshd.sh makes that account";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to look at the test account's files";
    const passwd* account = ::getpwnam(sshd->user2.c_str());
    ASSERT_NE(account, nullptr) << sshd->user2;
    const fs::path accountHome = account->pw_dir;
    // Holds the account's home so another run does not install into it at the same time; the
    // `.ssh` folder is then removed so `authorized_keys` can hold nothing but this key.
    test::FolderLock lock(accountHome);
    ASSERT_TRUE(lock.held()) << "another run kept " << accountHome << " locked";
    fs::remove_all(accountHome / ".ssh");

    makeKey("id_ed25519", "brivane keys page test");
    startModel();
    Conn server;
    server.docId = addWorkspace("w.brvz");
    server.name = "Test server";
    server.host = sshd->host;
    // The port arrives as text; `std::stoi` throws if it is not a number.
    server.port = std::stoi(sshd->port);
    server.username = sshd->user2;
    // The password is saved with the connection, so only the host key should need an answer.
    model_->store.saveConnection(server, sshd->password, std::nullopt);
    model_->refresh();
    showPage();

    pick("id_ed25519", "Test server");
    press(inRow("id_ed25519", "install"));
    // The press sets the progress text at once, before any network work has finished.
    EXPECT_EQ(model_->installing, "Installing id_ed25519 on Test server\u2026");
    EXPECT_TRUE(shown(find(page_, "install-progress")));
    EXPECT_FALSE(usable(inRow("id_ed25519", "install")));

    // The host key is asked in the askpass sheet; the password comes from the saved one.
    int hostKeyQuestions = 0;
    // Plays the askpass sheet's part for up to 90 seconds: each queued question is removed and
    // published before it is answered. A host key gets "yes"; any other kind gets no answer and
    // also fails the expectation.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            if (!model_->askpassQueue.empty()) {
                // As the askpass sheet does: take the first question off the queue, then answer.
                AskpassRequest question = model_->askpassQueue.front();
                model_->askpassQueue.erase(model_->askpassQueue.begin());
                model_->publish(AppModel::Field::askpassQueue);
                EXPECT_EQ(question.kind, AskpassRequest::Kind::hostKey) << question.title;
                ++hostKeyQuestions;
                question.reply(question.kind == AskpassRequest::Kind::hostKey ? "yes" : std::optional<std::string>(),
                               false);
            }
            return !model_->installing;
        },
        90s));
    // Exactly one question: the host key, asked once.
    EXPECT_EQ(hostKeyQuestions, 1);
    ASSERT_TRUE(model_->toast);
    EXPECT_EQ(model_->toast->text, "id_ed25519 installed on Test server. You can now use it to log in.");
    EXPECT_FALSE(model_->toast->isError);
    EXPECT_FALSE(shown(find(page_, "install-progress")));
    EXPECT_TRUE(usable(inRow("id_ed25519", "install")));
    // The installed file holds the public key followed by one newline.
    EXPECT_EQ(test::readFile(accountHome / ".ssh" / "authorized_keys"), Keys::publicKey("id_ed25519") + "\n");
}

TEST_F(KeysUiTest, CancelOnThePasswordQuestionEndsTheInstallWithoutSpendingALoginAttempt) {
    const std::optional<test::TestSshd> sshd = test::testSshd();
    if (!sshd) GTEST_SKIP() << test::kNoSshdReason;
    ASSERT_FALSE(sshd->log.empty()) << "scripts/test-sshd.sh names the server's log in TEST_SSHD_LOG";
    makeKey("id_ed25519", "brivane keys page test");
    startModel();
    // A user name of this run alone: the server's log counts only our attempts, whatever else logs in.
    const std::string user = "brivane-cancel-" + newRecordId().substr(0, 8);
    Conn server;
    server.docId = addWorkspace("w.brvz");
    server.name = "Test server";
    server.host = sshd->host;
    server.port = std::stoi(sshd->port);
    server.username = user;
    // No password is saved, so the password question has to reach the sheet.
    model_->store.saveConnection(server, std::nullopt, std::nullopt);
    model_->refresh();
    // Installs the real askpass sheet, so the password question appears as a window titled after
    // the user and host.
    views_.askpass = [](AppModel& model, Gtk::Window& parent, const AskpassRequest& request) {
        return std::unique_ptr<Gtk::Window>(std::make_unique<AskpassSheet>(&parent, model, request));
    };
    showPage();

    pick("id_ed25519", "Test server");
    press(inRow("id_ed25519", "install"));
    ASSERT_TRUE(model_->installing);
    // The host key is trusted; the password question, which nothing saved answers, is cancelled
    // in the askpass sheet.
    const std::string title = "Password for " + user + "@" + sshd->host;
    GtkWidget* sheet = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Only host-key questions are answered here; the password question stays queued for
            // the sheet to show.
            if (!model_->askpassQueue.empty() && model_->askpassQueue.front().kind == AskpassRequest::Kind::hostKey) {
                AskpassRequest question = model_->askpassQueue.front();
                model_->askpassQueue.erase(model_->askpassQueue.begin());
                model_->publish(AppModel::Field::askpassQueue);
                question.reply(std::string("yes"), false);
            }
            // Stops once the sheet shows or the install has ended early; in the latter case the
            // toast's text explains the failure.
            return (sheet = shownWindow(title)) != nullptr || !model_->installing;
        },
        90s));
    ASSERT_TRUE(sheet) << (model_->toast ? model_->toast->text : "");
    const std::string socket = askpassServer_->path();
    // While ssh waits for the answer, some process holds the askpass socket open.
    EXPECT_FALSE(test::processesWith(socket).empty()) << "ssh waits for the answer";
    press(find(sheet, "cancel"));

    ASSERT_TRUE(runMainLoopUntil([&] { return !model_->installing; }, 30s));
    ASSERT_TRUE(model_->toast);
    EXPECT_EQ(model_->toast->text, "Cancelled.");
    EXPECT_TRUE(model_->toast->isError);
    EXPECT_FALSE(shown(find(page_, "install-progress")));
    EXPECT_TRUE(usable(inRow("id_ed25519", "install")));
    std::set<std::string> left;
    // Waits until nothing uses the socket and no ssh child is left, so no process outlives the
    // cancel.
    EXPECT_TRUE(runMainLoopUntil([&] { return test::processesWith(socket).empty() && (left = test::sshChildren()).empty(); },
                                 30s))
        << "still running: " << test::processesWith(socket).size() << ", ssh children: " << left.size();
    std::optional<std::size_t> failed;
    // Waits until the server log yields a count for this user; a count of 0 means the cancel sent
    // no password attempt.
    ASSERT_TRUE(runMainLoopUntil([&] { return (failed = test::failedLoginsOf(*sshd, user)).has_value(); }, 60s))
        << test::readFile(sshd->log);
    EXPECT_EQ(*failed, 0u) << test::readFile(sshd->log);
}

TEST_F(KeysUiTest, CopyingAPublicKeyPutsItOnTheClipboardAndAFailureLeavesItEmpty) {
    makeKey("id_ed25519", "me@laptop");
    // A private key file that nothing can read: listed, but it has no public half.
    fs::create_directories(user_.ssh());
    // Text that is no key at all, placed where a private key would be.
    test::writeFile(user_.ssh() / "id_broken", "not a key\n");
    startModel();
    showPage();
    ASSERT_TRUE(row("id_broken"));

    press(inRow("id_ed25519", "copy-public-key"));
    // The clipboard then holds exactly the public key as `Keys::publicKey` reads it.
    EXPECT_EQ(clipboardText(), Keys::publicKey("id_ed25519"));
    ASSERT_TRUE(model_->toast);
    EXPECT_EQ(model_->toast->text, "Public key copied");

    press(inRow("id_broken", "copy-public-key"));
    // Though the clipboard held the key a moment ago, the failed copy leaves it without text, and
    // the toast reports an error.
    EXPECT_EQ(clipboardText(), std::nullopt);
    EXPECT_TRUE(model_->toast->isError) << model_->toast->text;
}

TEST_F(KeysUiTest, MovingAKeyToTheTrashAsksFirstAndThenRemovesItsRow) {
    makeKey("id_ed25519", "me@laptop");
    startModel();
    showPage();

    // The window asks; each answer is given as the user gives it, in the dialog.
    auto answer = [&](const char* response) {
        // Each call starts the flow over: press, wait for the confirmation dialog, answer with the
        // given response id, then wait for the dialog to go.
        press(inRow("id_ed25519", "move-to-trash"));
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return shown(dialog = window_->surfaces()->confirmation()); }));
        EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(dialog)), "Delete key \u201cid_ed25519\u201d?");
        adw_message_dialog_response(ADW_MESSAGE_DIALOG(dialog), response);
        EXPECT_TRUE(runMainLoopUntil([&] { return !window_->surfaces()->confirmation(); }));
    };
    // Cancelling keeps both the file and its row.
    answer("cancel");
    EXPECT_TRUE(fs::exists(user_.ssh() / "id_ed25519"));
    ASSERT_TRUE(row("id_ed25519"));
    // Confirming removes the private and public halves; the private one lands in the trash under
    // the user data folder.
    answer("confirm");
    EXPECT_FALSE(fs::exists(user_.ssh() / "id_ed25519"));
    EXPECT_FALSE(fs::exists(user_.ssh() / "id_ed25519.pub"));
    EXPECT_TRUE(fs::exists(fs::path(g_get_user_data_dir()) / "Trash" / "files" / "id_ed25519"));
    EXPECT_FALSE(row("id_ed25519"));
    EXPECT_TRUE(shown(find(page_, "no-keys")));
}

TEST_F(KeysUiTest, ImportCopiesTheChosenKeyAndRefusesItsNameASecondTime) {
    // A key made by ssh-keygen itself, outside the keys folder, with a comment the imported row
    // must show.
    const fs::path elsewhere = user_.root() / "backup" / "laptop_key";
    fs::create_directories(elsewhere.parent_path());
    ProcessRunner::Result made = ProcessRunner::run(ProcessRunner::Command(
        Keys::kKeygen, {"-q", "-t", "ed25519", "-N", "", "-C", "old laptop", "-f", elsewhere.string()}));
    ASSERT_EQ(made.status(), 0) << made.errorOutput;
    startModel();
    showPage();

    // The chooser as the user answers it: a file, or Cancel.
    auto choose = [](const std::optional<fs::path>& file) {
        // Waits for the chooser by its title; without a file it is answered with Cancel.
        GtkWidget* chooser = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (chooser = shownWindow("Import a private key")) != nullptr; }));
        if (file) {
            GObjectPtr<GFile> chosen = adopt(g_file_new_for_path(file->c_str()));
            // The chooser selects a file only in the folder it shows, once it has read that folder:
            // it is asked again now and then until it has.
            GObjectPtr<GFile> folder = adopt(g_file_get_parent(chosen.get()));
            // The folder is set first; the chooser can select the file only after it has read that
            // folder.
            ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.get(), nullptr));
            auto asked = std::chrono::steady_clock::now();
            ASSERT_TRUE(runMainLoopUntil([&] {
                // The file is asked for again every 300 ms until the chooser reports it selected,
                // for up to 60 seconds.
                if (std::chrono::steady_clock::now() - asked > 300ms) {
                    gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), chosen.get(), nullptr);
                    asked = std::chrono::steady_clock::now();
                }
                GObjectPtr<GFile> selected = adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser)));
                return selected && g_file_equal(selected.get(), chosen.get());
            }, 60s));
        }
        // Accept or Cancel as the chooser's own buttons would send them.
        gtk_dialog_response(GTK_DIALOG(chooser), file ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        EXPECT_TRUE(runMainLoopUntil([] { return !shownWindow("Import a private key"); }));
    };

    press(find(page_, "import"));
    choose(std::nullopt);
    // A cancelled chooser leaves no toast.
    EXPECT_FALSE(model_->toast) << "a cancelled import says nothing";

    press(find(page_, "import"));
    choose(elsewhere);
    ASSERT_TRUE(model_->toast);
    EXPECT_EQ(model_->toast->text, "Imported laptop_key");
    EXPECT_FALSE(model_->toast->isError);
    // The imported copy keeps its file name and shows its type and comment.
    EXPECT_TRUE(subtitleOf(row("laptop_key")).starts_with("ED25519 \u00b7 old laptop\n"));
    struct stat info {};
    ASSERT_EQ(::stat((user_.ssh() / "laptop_key").c_str(), &info), 0);
    // The copy is readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    press(find(page_, "import"));
    choose(elsewhere);
    // A second import of the same name is refused with an error toast.
    EXPECT_EQ(model_->toast->text, "~/.ssh/laptop_key already exists.");
    EXPECT_TRUE(model_->toast->isError);
}

TEST_F(KeysUiTest, TheSheetFollowsTheTypeAndShowsProblemsInPlace) {
    // A key called "taken" makes that file name unavailable to the sheet later.
    makeKey("taken", "");
    startModel();
    showPage();
    GtkWidget* sheet = openSheet();
    ASSERT_TRUE(sheet);
    GtkWidget* size = find(sheet, "key-size");
    GtkWidget* name = find(sheet, "file-name");
    GtkWidget* generate = find(sheet, "generate");
    auto typeButton = [&](const char* type) { return GTK_TOGGLE_BUTTON(find(sheet, std::string("type-") + type)); };
    // Labels of the size row in order, with the selected one in brackets, so a comparison shows
    // both the offer and the default.
    auto sizes = [&] {
        std::vector<std::string> shownSizes;
        GListModel* options = adw_combo_row_get_model(ADW_COMBO_ROW(size));
        for (guint i = 0; i < g_list_model_get_n_items(options); ++i) {
            GObjectPtr<GtkStringObject> item = adopt(GTK_STRING_OBJECT(g_list_model_get_item(options, i)));
            const std::string label = gtk_string_object_get_string(item.get());
            shownSizes.push_back(i == adw_combo_row_get_selected(ADW_COMBO_ROW(size)) ? "[" + label + "]" : label);
        }
        return shownSizes;
    };

    // The sheet opens on ed25519 with no size row and the name that type suggests.
    EXPECT_TRUE(gtk_toggle_button_get_active(typeButton("ed25519")));
    EXPECT_FALSE(shown(size));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(name)), "id_ed25519");

    // Switching type renames a name the user has not touched: ed25519 gives "id_ed25519", RSA
    // gives "id_rsa"; RSA offers three sizes and defaults to 4096.
    gtk_toggle_button_set_active(typeButton("rsa"), TRUE);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(name)), "id_rsa");
    EXPECT_TRUE(shown(size));
    EXPECT_EQ(sizes(), (std::vector<std::string>{"2048 bits", "3072 bits", "[4096 bits]"}));
    test::type(name, "work");
    // Once the user has typed a name, switching to ECDSA keeps it, and the sizes change to 256,
    // 384 and 521 with 521 selected.
    gtk_toggle_button_set_active(typeButton("ecdsa"), TRUE);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(name)), "work") << "an edited name stays";
    EXPECT_EQ(sizes(), (std::vector<std::string>{"256 bits", "384 bits", "[521 bits]"}));
    // Picks 384 bits, the middle entry.
    adw_combo_row_set_selected(ADW_COMBO_ROW(size), 1);

    // A name of only blanks and a tab disables Generate.
    test::type(name, "  \t ");
    EXPECT_FALSE(usable(generate));
    test::type(name, "work");
    EXPECT_TRUE(usable(generate));

    // Different passphrases show the error in the sheet before any file is written.
    test::type(find(sheet, "passphrase"), "one");
    test::type(find(sheet, "repeat-passphrase"), "two");
    press(generate);
    EXPECT_TRUE(shown(find(sheet, "generate-error")));
    EXPECT_EQ(test::labelText(find(sheet, "generate-error")), "Passphrases do not match");
    EXPECT_FALSE(fs::exists(user_.ssh() / "work"));

    test::type(find(sheet, "repeat-passphrase"), "one");
    // This error comes from generation itself: the test waits for the spinner to stop before
    // reading it.
    test::type(name, "taken");
    press(generate);
    ASSERT_TRUE(runMainLoopUntil([&] { return !busy(sheet); }, 60s));
    EXPECT_EQ(test::labelText(find(sheet, "generate-error")), "~/.ssh/taken already exists.");
    // On failure the sheet stays open and neither a toast nor a generated key is recorded.
    EXPECT_EQ(shownWindow(kSheetTitle), sheet) << "a failure keeps the sheet open";
    EXPECT_FALSE(model_->toast);
    EXPECT_FALSE(model_->generatedKey);

    // Closing clears the model's request to show the sheet.
    gtk_window_close(GTK_WINDOW(sheet));  // as Escape or Cancel
    EXPECT_TRUE(runMainLoopUntil([] { return !shownWindow(kSheetTitle); }));
    EXPECT_FALSE(model_->showGenerateKey);
    EXPECT_FALSE(model_->generatedKey);

    // Each opening starts afresh.
    sheet = openSheet();
    // A new opening starts from the defaults again: ed25519's name and no error.
    ASSERT_TRUE(sheet);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(find(sheet, "file-name"))), "id_ed25519");
    EXPECT_FALSE(shown(find(sheet, "generate-error")));
}

TEST_F(KeysUiTest, AnRsaKeyIsMadeWhileTheWindowStaysLiveAndThenAppearsInTheList) {
    startModel();
    showPage();
    // Opens the sheet through the window's command action, as the menu would.
    window_.commands().actions()->activate_action("new-ssh-key");  // the menu's "New SSH Key…"
    ASSERT_TRUE(runMainLoopUntil([] { return shownWindow(kSheetTitle) != nullptr; }));
    GtkWidget* sheet = shownWindow(kSheetTitle);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(sheet, "type-rsa")), TRUE);
    test::type(find(sheet, "comment"), "made by the sheet");
    test::type(find(sheet, "passphrase"), "correct horse");
    test::type(find(sheet, "repeat-passphrase"), "correct horse");
    // Return on the repeat field's inner text presses the default button, Generate.
    test::pressReturn(GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(find(sheet, "repeat-passphrase")))));
    // Return presses the default button after its press animation. Had the key been made on this
    // thread, the sheet would have closed within that press and never been seen busy.
    ASSERT_TRUE(runMainLoopUntil([&] { return busy(sheet); }));
    ASSERT_EQ(shownWindow(kSheetTitle), sheet);
    // While the key is being made, the name, the type, Cancel and Generate are all unusable.
    for (const char* control : {"file-name", "type-ed25519", "cancel", "generate"})
        EXPECT_FALSE(usable(find(sheet, control))) << control;
    // The close request is held until the key is done; the sheet stays shown.
    gtk_window_close(GTK_WINDOW(sheet));
    EXPECT_EQ(shownWindow(kSheetTitle), sheet) << "closing waits for the key";

    // An RSA key can take a while, hence up to 120 seconds.
    ASSERT_TRUE(runMainLoopUntil([] { return !shownWindow(kSheetTitle); }, 120s));
    EXPECT_FALSE(model_->showGenerateKey);
    ASSERT_TRUE(model_->generatedKey);
    EXPECT_EQ(model_->generatedKey->name, "id_rsa");
    // The model keeps the new key's name and passphrase.
    EXPECT_EQ(model_->generatedKey->passphrase, "correct horse");
    ASSERT_TRUE(model_->toast);
    EXPECT_EQ(model_->toast->text, "Created ~/.ssh/id_rsa");
    EXPECT_FALSE(model_->toast->isError);
    // The row reports the RSA default size and the comment typed in the sheet.
    EXPECT_TRUE(subtitleOf(row("id_rsa")).starts_with("RSA 4096 \u00b7 made by the sheet\n")) << subtitleOf(row("id_rsa"));

    // `ssh-keygen -y` opens the private key only with the right passphrase, so status 0 shows the
    // file is protected by the one typed.
    ProcessRunner::Result opened = ProcessRunner::run(ProcessRunner::Command(
        Keys::kKeygen, {"-y", "-P", "correct horse", "-f", (user_.ssh() / "id_rsa").string()}));
    EXPECT_EQ(opened.status(), 0) << opened.errorOutput;
}

// A key made in the generation sheet is at once one of the credential editor's keys: asked for
// from the editor it comes back chosen, and so does one made through the menu while the editor
// stays open; the saved credential keeps the chosen key's full path.
TEST_F(KeysUiTest, AKeyMadeInTheSheetIsOfferedAndChosenByTheCredentialEditor) {
    startModel();
    addEditorViews(views_, lock());
    showPage();
    // A new credential in the local document opens the credential editor in the window.
    model_->startNewCredential(kLocalDocId);
    GtkWidget* editor = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(editor = find(*window_, "credential-editor")); }));
    // With no keys yet, the key picker offers only its placeholder.
    EXPECT_EQ(optionsOf(find(editor, "key-choice")), std::vector<std::string>{"Choose a key\u2026"});
    gtk_switch_set_active(GTK_SWITCH(find(editor, "use-key")), TRUE);
    test::type(find(editor, "username"), "deploy");

    // Makes a key in the sheet with the name it offers, or this one.
    auto makeInSheet = [&](const std::string& name) {
        ASSERT_TRUE(runMainLoopUntil([] { return shownWindow(kSheetTitle) != nullptr; }));
        GtkWidget* sheet = shownWindow(kSheetTitle);
        if (!name.empty()) test::type(find(sheet, "file-name"), name.c_str());
        press(find(sheet, "generate"));
        ASSERT_TRUE(runMainLoopUntil([] { return !shownWindow(kSheetTitle); }, 60s));
    };
    // The editor's own Generate button opens the sheet; an empty name keeps the one the sheet
    // suggests.
    press(find(editor, "generate-key"));
    makeInSheet("");
    ASSERT_TRUE(fs::exists(user_.ssh() / "id_ed25519"));
    // The same editor widget is still present, so its state, such as the typed user name, was not
    // rebuilt.
    ASSERT_EQ(find(*window_, "credential-editor"), editor) << "the editor stayed open";
    GtkWidget* picker = find(editor, "key-choice");
    EXPECT_EQ(optionsOf(picker), (std::vector<std::string>{"Choose a key\u2026", "id_ed25519 (ED25519)"}));
    EXPECT_EQ(selectedOption(picker), "id_ed25519 (ED25519)");

    // A key made through the menu, named "work", joins the list and becomes the selection too.
    window_.commands().actions()->activate_action("new-ssh-key");  // the menu's "New SSH Key…"
    makeInSheet("work");
    EXPECT_EQ(optionsOf(picker),
              (std::vector<std::string>{"Choose a key\u2026", "id_ed25519 (ED25519)", "work (ED25519)"}));
    EXPECT_EQ(selectedOption(picker), "work (ED25519)");

    press(find(editor, "save"));
    const auto& saved = model_->store.doc(kLocalDocId).credentials;
    // Should saving fail, the toast's text explains why.
    ASSERT_EQ(saved.size(), 1u) << toastText();
    EXPECT_EQ(saved[0].username, "deploy");
    // The full path of the file the sheet wrote, in this test's home.
    EXPECT_EQ(saved[0].keyPath, (fs::path(std::getenv("HOME")) / ".ssh" / "work").string());
    EXPECT_TRUE(fs::exists(saved[0].keyPath.value_or("")));
}

}  // namespace
}  // namespace brivane
