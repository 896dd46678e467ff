// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/ModelFixture.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::writeFile;

class AppModelImportTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        startModel();
        office_ = addWorkspace("Office.brvz");
    }
    AppModel& model() { return *model_; }
    // Writes text into a file under files_ and returns its path, so a test can hand real files to
    // the fake chooser.
    fs::path file(const std::string& name, const std::string& text) {
        writeFile(files_ / name, text);
        return files_ / name;
    }
    // Looks a connection up by name in the model's published list and returns nullptr when none
    // matches, which is why callers ASSERT before dereferencing.
    const Conn* named(const std::string& name) const {
        for (const Conn& c : model_->connections)
            if (c.name == name) return &c;
        return nullptr;
    }

    std::string office_;
};

// Checks the open-panel request that importConnections makes for a named workspace, then that an
// empty choice behaves as a cancel.
TEST_F(AppModelImportTest, ChooserAsksForConnectionFilesOfTheDestination) {
    model().importConnections(office_);
    ASSERT_EQ(panels_->opens.size(), 1u);
    const FilePanelsPort::OpenRequest& request = panels_->opens[0];
    EXPECT_EQ(request.title, "Import Connections");
    EXPECT_EQ(request.message,
              "Choose Remote Desktop (.rdp) or VNC (.vnc, .vncloc) files from other apps. They're added to "
              "\u201cOffice\u201d.");
    EXPECT_EQ(request.button, "Import");
    EXPECT_TRUE(request.multiple);
    EXPECT_EQ(request.extensions, (std::vector<std::string>{"rdp", "vnc", "vncloc"}));

    // Choosing no files stands for the user cancelling the panel: no toast and no connections.
    panels_->choose({});
    EXPECT_FALSE(model().toast) << "a cancel says nothing";
    EXPECT_EQ(model().connections.size(), 0u);
}

// Runs three imports in a row and checks that each produces a single toast; the files of the first
// case also check how rdp and vnc fields are read.
TEST_F(AppModelImportTest, OneToastCountsTheImportedAndNamesTheUnreadable) {
    const Folder racks = addFolder(office_, "racks");
    // Selecting racks and clearing expanded lets the test see that an import re-expands both the
    // workspace and the destination folder.
    model().selection = racks.id;
    model().expanded.clear();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string toast;
        bool error;
    };
    // broken.vnc has a port but no host, so it is the unreadable one; only the case where every
    // file is unreadable is reported as an error.
    const std::vector<Case> cases{
        {"two readable, one not",
         {{"desk.rdp", "full address:s:192.0.2.7:3390\nusername:s:CORP\\bob\n"},
          {"broken.vnc", "[connection]\nport=5901\n"},
          {"studio.vnc", "[connection]\nhost=192.0.2.8\nport=5902\npassword=ffff\n"}},
         "Imported 2 connections into \u201cOffice\u201d. Passwords are asked when you connect. Couldn't read: "
         "broken.vnc.",
         false},
        {"one", {{"single.rdp", "full address:s:192.0.2.9\n"}},
         "Imported 1 connection into \u201cOffice\u201d. Passwords are asked when you connect.", false},
        {"only unreadable", {{"empty.rdp", ""}, {"nohost.vnc", "port=1\n"}},
         "Nothing imported. Couldn't read: empty.rdp, nohost.vnc.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no workspace given, the destination comes from the selection, here the racks folder
        // of Office, as the checks on desk below confirm.
        model().importConnections(std::nullopt);
        std::vector<fs::path> chosen;
        for (const auto& [name, text] : c.files) chosen.push_back(file(name, text));
        panels_->choose(chosen);
        ASSERT_TRUE(model().toast);
        EXPECT_EQ(model().toast->text, c.toast);
        EXPECT_EQ(model().toast->isError, c.error);
    }
    // Workspace nodes are keyed "doc:" plus the workspace id in expanded.
    EXPECT_TRUE(model().expanded.count("doc:" + office_));
    EXPECT_TRUE(model().expanded.count(racks.id));

    const Conn* desk = named("desk");
    ASSERT_TRUE(desk);
    // Each import moves the selection, so after the loop it points at single, the first connection
    // of the last case that imported anything.
    EXPECT_EQ(model().selection, named("single")->id) << "the last import's first connection";
    EXPECT_EQ(desk->proto, Proto::rdp);
    EXPECT_EQ(desk->host, "192.0.2.7");
    EXPECT_EQ(desk->port, 3390);
    // The rdp username "CORP\\bob" is split at the backslash into domain CORP and username bob.
    EXPECT_EQ(desk->username, "bob");
    EXPECT_EQ(desk->domain, "CORP");
    EXPECT_EQ(desk->docId, office_);
    EXPECT_EQ(desk->folderId, racks.id);
    const Conn* studio = named("studio");
    ASSERT_TRUE(studio);
    EXPECT_EQ(studio->proto, Proto::vnc);
    EXPECT_EQ(studio->port, 5902);
    // A password line in the vnc file only chooses password authentication; its value is dropped,
    // so hasPassword stays false.
    EXPECT_EQ(studio->authMethod, AuthMethod::password);
    EXPECT_EQ(studio->vncClient, VncClient::embedded);
    EXPECT_FALSE(studio->hasPassword) << "passwords in the file are never taken";
}

// A workspace named in the call wins over a selection in another workspace, and the files go to
// that workspace's top, with no folderId.
TEST_F(AppModelImportTest, ANamedWorkspaceTakesTheFilesAtItsTopWhateverIsSelected) {
    const std::string other = addWorkspace("Other.brvz");
    model().selection = "doc:" + office_;
    model().importConnections(other);
    panels_->choose({file("top.rdp", "full address:s:192.0.2.3\n")});
    ASSERT_TRUE(named("top"));
    EXPECT_EQ(named("top")->docId, other);
    EXPECT_FALSE(named("top")->folderId);
    EXPECT_EQ(model().toast->text, "Imported 1 connection into \u201cOther\u201d. Passwords are asked when you connect.");
}

// Imports credentials from a closed workspace file, then imports the same file again to check that
// duplicates are skipped, then tries a non-workspace file.
TEST_F(AppModelImportTest, CredentialsOfAWorkspaceFileGoIntoTheLibraryOnce) {
    const std::string source = addWorkspace("Source.brvz");
    addCred(source, "ops", "root", std::string("pw"));
    addCred(source, "deploy", "ci");
    // Closing the source document and refreshing means the import must read Source.brvz from disk
    // rather than from the open store.
    model().store.closeDocument(source);
    model().refresh();

    model().importCredentials();
    ASSERT_EQ(panels_->opens.size(), 1u);
    const FilePanelsPort::OpenRequest& request = panels_->opens[0];
    EXPECT_EQ(request.title, "Import Credentials");
    EXPECT_EQ(request.message,
              "Choose a Brivane workspace (.brvz) or an .rtsz file. Its credentials are copied into Library \u25b8 "
              "Credentials.");
    EXPECT_EQ(request.button, "Import");
    // Unlike the connection chooser, this one shows hidden files, takes a single file and sets no
    // extension filter.
    EXPECT_TRUE(request.showHidden);
    EXPECT_FALSE(request.multiple);
    EXPECT_TRUE(request.extensions.empty());

    panels_->choose({files_ / "Source.brvz"});
    EXPECT_EQ(model().toast->text,
              "Imported 2 credentials. Passwords that couldn't be read are asked once when you connect; tick Save.");
    EXPECT_FALSE(model().toast->isError);
    EXPECT_TRUE(model().expanded.count("app:credentials"));
    EXPECT_EQ(model().applicationCredentials().size(), 2u);

    model().importCredentials();
    panels_->choose({files_ / "Source.brvz"});
    // A second import of the same file adds nothing and reports it without an error.
    EXPECT_EQ(model().toast->text, "No new credentials to import.");
    EXPECT_FALSE(model().toast->isError);

    model().importCredentials();
    panels_->choose({file("notes.txt", "just text")});
    // A file that isn't a workspace is an error and leaves the library at its two credentials.
    EXPECT_EQ(model().toast->text, "notes.txt isn't a Brivane workspace (.brvz) or an .rtsz file with credentials.");
    EXPECT_TRUE(model().toast->isError);
    EXPECT_EQ(model().applicationCredentials().size(), 2u);
}

}  // namespace
}  // namespace brivane
