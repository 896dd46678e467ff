// SPDX-License-Identifier: GPL-3.0-or-later
// The file-transfer model against the test sshd: connecting, remote jobs and what follows them,
// a master that dies, and a batch of thousands of files. Each test works in a folder of its own.
#include "sessions/sftp/FileTransferModel.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "core/records/Uuid.h"
#include "support/ChildProcess.h"
#include "support/SftpTestSupport.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Side = FileTransferModel::Side;
using Status = FileTransferModel::Status;
using Names = std::vector<std::string>;

class LiveFileTransferModel : public test::LiveSftpTest {
protected:
    void SetUp() override {
        LiveSftpTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(dir_ / "local");
    }

    void TearDown() override {
        if (!model_) return;
        // The client closes on the worker; wait for it so no master outlives the test.
        std::shared_ptr<SftpClient> client = model_->client();
        model_.reset();
        if (client) {
            EXPECT_TRUE(test::runMainLoopUntil([&] { return !client->masterRunning(); }, 30s));
            EXPECT_TRUE(test::runMainLoopUntil([&] { return !fs::exists(client->controlPath()); }, 30s));
        }
    }

    FileTransferModel& connect() {
        model_ = std::make_unique<FileTransferModel>("tab", login_, login_, responder_->server);
        model_->cdLocal((dir_ / "local").string());
        model_->connect();
        EXPECT_EQ(model_->status(), Status::connecting());
        EXPECT_TRUE(test::runMainLoopUntil([&] { return model_->status() != Status::connecting(); }, 60s));
        return *model_;
    }

    // Waits for the job to end and the listing that follows it to land.
    void settle(std::chrono::milliseconds limit = 60s) {
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !model_->busy(); }, limit)) << *model_->busy();
        int before = remoteChanges_;
        // Anything queued after the job runs after its listing: a listing of our own marks the end.
        test::runMainLoopUntil([&] { return remoteChanges_ > before; }, 10s);
    }

    // A folder of this test's own in the remote home, shown in the remote pane.
    std::string makeBase(FileTransferModel& model) {
        const std::string name = "t-" + newRecordId();
        model.mkdir(Side::remote, name);
        EXPECT_EQ(model.busy(), "Creating " + name + "\u2026");
        settle();
        const std::string base = model.remote().home + "/" + name;
        model.cdRemote(base);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return model.remote().path == base; }, 30s));
        return base;
    }

    void countRemoteChanges(FileTransferModel& model) {
        changes_ = model.signalChanged().connect([this](FileTransferModel::Change change) {
            if (change == FileTransferModel::Change::remote) ++remoteChanges_;
        });
    }

    std::unique_ptr<FileTransferModel> model_;
    int remoteChanges_ = 0;
    sigc::connection changes_;  // ends with the model, which the fixture outlives
};

TEST_F(LiveFileTransferModel, ConnectsAndEveryJobListsItsPaneAgain) {
    FileTransferModel& model = connect();
    ASSERT_EQ(model.status(), Status::connected()) << model.status().message;
    countRemoteChanges(model);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !model.remote().path.empty(); }, 30s));
    EXPECT_EQ(model.remote().path, model.remote().home) << "an empty initial path opens the home folder";
    EXPECT_EQ(responder_->tokens, (Names{model.token(), model.token()}));

    const std::string base = makeBase(model);
    const fs::path local = dir_ / "local";
    for (const char* name : {"a.txt", "b \"2\".txt", "c [3].txt"}) test::writeFile(local / name, name);
    model.upload({(local / "a.txt").string()});
    EXPECT_EQ(model.busy(), "Uploading a.txt\u2026");
    settle();
    model.upload({(local / "b \"2\".txt").string(), (local / "c [3].txt").string()});
    EXPECT_EQ(model.busy(), "Uploading 2 items\u2026");
    settle();
    EXPECT_EQ(test::namesOf(model.remote().items), (Names{"a.txt", "b \"2\".txt", "c [3].txt"}));

    // A failed job's error outlives the listing that follows it; navigating clears it.
    model.setSelection(Side::remote, {base + "/a.txt"});
    model.mkdir(Side::remote, "a.txt");
    settle();
    ASSERT_TRUE(model.remote().error);
    EXPECT_NE(model.remote().error->find("mkdir"), std::string::npos) << *model.remote().error;
    EXPECT_TRUE(model.remote().selection.empty()) << "the listing after the job did land";
    model.cdRemote(base);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !model.remote().error; }, 30s));

    FileItem a = model.remote().items.front();
    model.rename(Side::remote, a, "renamed [a].txt");
    EXPECT_EQ(model.busy(), "Renaming\u2026");
    settle();
    EXPECT_EQ(test::namesOf(model.remote().items), (Names{"b \"2\".txt", "c [3].txt", "renamed [a].txt"}));
    EXPECT_FALSE(model.remote().error) << model.remote().error.value_or("");

    fs::create_directories(dir_ / "down");
    model.cdLocal((dir_ / "down").string());
    model.setFocused(Side::remote);
    std::set<std::string> all;
    for (const FileItem& item : model.remote().items) all.insert(item.path);
    model.setSelection(Side::remote, all);
    model.copySelection();
    EXPECT_EQ(model.busy(), "Downloading 3 items\u2026");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return model.local().items.size() == 3; }, 60s));
    EXPECT_EQ(test::readFile(dir_ / "down" / "renamed [a].txt"), "a.txt");
    EXPECT_EQ(test::readFile(dir_ / "down" / "b \"2\".txt"), "b \"2\".txt");

    model.cdRemote(model.remote().home);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return model.remote().path != base; }, 30s));
    FileItem folder;
    for (const FileItem& item : model.remote().items)
        if (item.path == base) folder = item;
    ASSERT_TRUE(folder.isDir);
    model.deleteItems(Side::remote, {folder});
    EXPECT_EQ(model.busy(), "Deleting 1 item\u2026");
    settle();
    for (const FileItem& item : model.remote().items) EXPECT_NE(item.path, base);
    EXPECT_FALSE(model.remote().error) << model.remote().error.value_or("");
    EXPECT_EQ(model.status(), Status::connected());
}

TEST_F(LiveFileTransferModel, ADeadMasterTurnsTheNextJobIntoAClosedConnection) {
    FileTransferModel& model = connect();
    ASSERT_EQ(model.status(), Status::connected()) << model.status().message;
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !model.remote().path.empty(); }, 30s));
    ASSERT_GT(model.client()->masterPid(), 0);
    ::kill(model.client()->masterPid(), SIGKILL);

    model.mkdir(Side::remote, "t-" + newRecordId());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return model.status() != Status::connected(); }, 30s));
    EXPECT_EQ(model.status(), Status::failed("The connection was closed."));
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.remote().error) << "the job's own error is not shown";

    // Reconnecting starts over with a new client under the same token.
    const std::string token = model.token();
    model.connect();
    EXPECT_EQ(model.status(), Status::connecting());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return model.status() != Status::connecting(); }, 60s));
    EXPECT_EQ(model.status(), Status::connected()) << model.status().message;
    EXPECT_EQ(model.token(), token);
    EXPECT_TRUE(model.client()->masterRunning());
}

TEST_F(LiveFileTransferModel, AnInitialFolderThatCannotBeListedLeavesThePathEmpty) {
    login_.sftpPath = "/no-such-folder-" + newRecordId();
    FileTransferModel& model = connect();
    ASSERT_EQ(model.status(), Status::connected()) << model.status().message;
    EXPECT_TRUE(test::runMainLoopUntil([&] { return model.remote().error.has_value(); }, 30s));
    EXPECT_TRUE(model.remote().path.empty());
    model.up(Side::remote);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return model.remote().path == "/"; }, 30s));
    EXPECT_FALSE(model.remote().error) << model.remote().error.value_or("");
}

TEST_F(LiveFileTransferModel, AnUploadOfFiveThousandFilesInOneBatchCompletes) {
    FileTransferModel& model = connect();
    ASSERT_EQ(model.status(), Status::connected()) << model.status().message;
    countRemoteChanges(model);
    const std::string base = makeBase(model);
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i) {
        paths.push_back((dir_ / "local" / ("file " + std::to_string(i) + ".txt")).string());
        test::writeFile(paths.back(), std::to_string(i));
    }
    model.upload(paths);
    EXPECT_EQ(model.busy(), "Uploading 5000 items\u2026");
    settle(240s);
    EXPECT_FALSE(model.remote().error) << *model.remote().error;
    EXPECT_EQ(model.remote().path, base);
    EXPECT_EQ(model.remote().items.size(), 5000u);

    // Removed in two batches rather than one per file.
    std::shared_ptr<SftpClient> client = model.client();
    test::onWorker([&] {
        client->run({"cd " + SftpClient::q(base), "rm *"});
        client->run({"rmdir " + SftpClient::q(base)});
    });
}

}  // namespace
}  // namespace brivane
