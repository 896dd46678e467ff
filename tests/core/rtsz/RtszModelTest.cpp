// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/rtsz/RtszFile.h"
#include "RtszTestSupport.h"

namespace brivane {
namespace {

using test::AppCredentialsGuard;
using test::fid;
using test::libraryCred;
using test::rtszFixture;

// Turns an optional id into its last four characters through shortId, or "-" when there is none,
// so a missing parent, credential or folder reads as "-" in every summary line.
std::string show(const std::optional<std::string>& id) { return id ? test::shortId(*id) : "-"; }

// One line per record, ids shortened to their last four characters.
std::vector<std::string> summarize(const RtszModel& m) {
    // Builds all folders first, then all credentials, then all connections, each in the model's
    // own vector order; tests compare whole vectors, so a change of order in the model fails them
    // even when every record is right.
    std::vector<std::string> out;
    // A folder at the top shows "parent=-"; for example a folder with id ending 0006 under the
    // folder ending 0003 becomes "folder 0006 Servers Büro parent=0003".
    for (const auto& f : m.folders) out.push_back("folder " + show(f.id) + " " + f.name + " parent=" + show(f.parentId));
    // Credentials print key "-" when keyPath is empty and fav as 1 or 0, so a credential without a
    // key and not marked favorite ends in "key=- folder=... fav=0".
    for (const auto& c : m.credentials)
        out.push_back("cred " + show(c.id) + " " + c.name + " user=" + c.username + " key=" + c.keyPath.value_or("-") +
                      " folder=" + show(c.folderId) + " fav=" + (c.favorite ? "1" : "0") + " desc=" + c.description);
    // The protocol and the auth method are printed through name(); the port is printed as a
    // number, so a port that was kept as -1 shows ":-1".
    for (const auto& c : m.connections)
        out.push_back("conn " + show(c.id) + " " + c.name + " " + std::string(name(c.proto)) + " " + c.username + "@" +
                      c.host + ":" + std::to_string(c.port) + " cred=" + show(c.credentialId) + " folder=" +
                      show(c.folderId) + " auth=" + std::string(name(c.authMethod)) + " key=" +
                      c.keyPath.value_or("-") + " fav=" + (c.favorite ? "1" : "0") + " notes=" + c.notes);
    return out;
}

// Maps plain.rtsz twice, once with a library credential and once with an empty library; every
// record except connection 0025 must come out the same both times.
TEST(RtszModel, MapsTheFixture) {
    const RtszFile f = RtszFile::parse(rtszFixture("plain.rtsz"));
    // These lines do not depend on the library. The notes keep their leading spaces and the
    // literal "&amp;", while the description shows a plain "&".
    const std::vector<std::string> common{
        "folder 0003 Connections parent=-",
        "folder 0004 Credentials parent=-",
        "folder 0006 Servers B\u00fcro parent=0003",
        "cred 0011 Admin user=Administrator key=- folder=0004 fav=0 desc=Domain admin & backup",
        "cred 0012 Deploy key user=deploy key=/home/ops/.ssh/id_ed25519 folder=- fav=1 desc=",
        "conn 0021 Windows <prod> rdp Administrator@win.example.test:3390 cred=0011 folder=0006 auth=password key=- "
        "fav=0 notes=  Caf\u00e9 \u00e9 &amp; \"quoted\"",
        "conn 0022 Lab screen vnc viewer@192.0.2.10:5901 cred=- folder=0003 auth=password key=- fav=1 notes=",
        "conn 0023 Build box ssh deploy@build.example.test:2222 cred=0012 folder=0006 auth=key "
        "key=/home/ops/.ssh/build_key fav=0 notes=",
        "conn 0024 Files sftp Administrator@files.example.test:22 cred=0011 folder=0006 auth=agent key=- fav=0 notes=",
    };
    // The two cases differ only in connection 0025. Its name falls back to its host. Its login is
    // found in the library: with libraryCred present it shows user libuser and cred=aa01; with an
    // empty library both the user and the credential stay empty.
    const struct {
        const char* name;
        bool library;
        std::string backup;
    } cases[] = {
        {"login found in the library", true,
         "conn 0025 backup.example.test sftp libuser@backup.example.test:22 cred=aa01 folder=- auth=agent key=- fav=0 notes="},
        {"library empty", false,
         "conn 0025 backup.example.test sftp @backup.example.test:22 cred=- folder=- auth=agent key=- fav=0 notes="},
    };
    // The file is parsed once and mapped in each case, because model() reads
    // RtszFile::applicationCredentials at the time it maps, not at parse time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The guard puts the library in place for this pass and restores the previous one at the
        // end of each iteration, so the next case starts from its own list.
        AppCredentialsGuard guard(c.library ? std::vector<Cred>{libraryCred()} : std::vector<Cred>{});
        const RtszModel m = f.model();
        // The workspace id comes from the fixture's document object.
        EXPECT_EQ(m.docId, fid("0001"));
        EXPECT_EQ(m.name, "Lab & Office");
        auto expected = common;
        expected.push_back(c.backup);
        EXPECT_EQ(summarize(m), expected);
        // Every connection carries the workspace's id as its docId.
        for (const auto& conn : m.connections) EXPECT_EQ(conn.docId, fid("0001"));
    }
}

// Each case wraps its body in a root that holds a document with id "d", then compares the full
// summary of the mapped model.
TEST(RtszModel, MapsEdgeCasesOfTheFormat) {
    // Names: an empty Name falls back to the URI, and with no Name element at all to "Untitled";
    // c2, with a self-closing Name and URI, keeps the empty name. Ports, as the expected lines
    // show: p2 has an unparsable RDPPort and a Port of 4000 and still gets 3389; " 2200" gives 22
    // while "+2200" gives 2200; -1 is kept; a 20-digit VNCPort falls back to 5900, while
    // 9223372036854775807 is kept.
    const struct {
        // Protocols: both file-transfer tags map to sftp; the telnet object t3, the SSH objects
        // flagged as telnet or serial (t4, t5) and the template t7 are dropped, while the RDS
        // object t6 with the telnet flag and t8 with the template flag "false" stay. Keys: the
        // first non-empty key field wins (k1 takes /k2 over /k3), and auth becomes key for every
        // protocol, RDP included.
        const char* name;
        // Trash: f1 sits in the trash, so f1, c1 and k1 all vanish, while fa and fb, which point
        // at each other, stay. Standard folders: t1 "Tasks" shows because s1 below it holds x1;
        // its parent, the document, prints as "-"; the empty "Credentials" folder is dropped, the
        // lowercase "tasks" stays, the folder without a name becomes "Folder", and the folder
        // without an ID is dropped.
        std::string body;
        // Logins: m3 (by id) and m4 (by name) resolve to the library login; m2 resolves to
        // nothing; m5 takes the username of the trashed k1 but no credential id; the m7/m8 cycle
        // ends with "loop"; m9, whose parent does not exist, ends with an empty user. Duplicates:
        // folder and credential both keep id x, and the two "dup" connections both appear with no
        // folder.
        std::vector<std::string> expected;
    } cases[] = {
        {"name falls back to the host, then to Untitled",
         "<RoyalSSHConnection><ID>c1</ID><Name></Name><URI>h1</URI></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>c2</ID><Name/><URI/></RoyalSSHConnection><RoyalSSHConnection><ID>c3</ID></RoyalSSHConnection>",
         {"conn c1 h1 ssh @h1:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn c2  ssh @:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn c3 Untitled ssh @:22 cred=- folder=- auth=agent key=- fav=0 notes="}},
        {"ports: own field, then Port, else the protocol's default",
         "<RoyalRDSConnection><ID>p1</ID><Name>a</Name><Port>4000</Port></RoyalRDSConnection>"
         "<RoyalRDSConnection><ID>p2</ID><Name>b</Name><RDPPort>abc</RDPPort><Port>4000</Port></RoyalRDSConnection>"
         "<RoyalSSHConnection><ID>p3</ID><Name>c</Name><Port> 2200</Port></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>p4</ID><Name>d</Name><Port>+2200</Port></RoyalSSHConnection>"
         "<RoyalVNCConnection><ID>p5</ID><Name>e</Name><VNCPort>-1</VNCPort></RoyalVNCConnection>"
         "<RoyalVNCConnection><ID>p6</ID><Name>f</Name><VNCPort>99999999999999999999</VNCPort></RoyalVNCConnection>"
         "<RoyalVNCConnection><ID>p7</ID><Name>g</Name><VNCPort>9223372036854775807</VNCPort></RoyalVNCConnection>",
         {"conn p1 a rdp @:4000 cred=- folder=- auth=password key=- fav=0 notes=",
          "conn p2 b rdp @:3389 cred=- folder=- auth=password key=- fav=0 notes=",
          "conn p3 c ssh @:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn p4 d ssh @:2200 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn p5 e vnc @:-1 cred=- folder=- auth=password key=- fav=0 notes=",
          "conn p6 f vnc @:5900 cred=- folder=- auth=password key=- fav=0 notes=",
          "conn p7 g vnc @:9223372036854775807 cred=- folder=- auth=password key=- fav=0 notes="}},
        {"protocol tags, both file-transfer tags, unknown and excluded kinds",
         "<RoyalFileTransferConnection><ID>t1</ID><Name>a</Name></RoyalFileTransferConnection>"
         "<RtszFileTransferConnection><ID>t2</ID><Name>b</Name></RtszFileTransferConnection>"
         "<RoyalTelnetConnection><ID>t3</ID><Name>c</Name></RoyalTelnetConnection>"
         "<RoyalSSHConnection><ID>t4</ID><Name>d</Name><IsTelnetConnection>True</IsTelnetConnection></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>t5</ID><Name>e</Name><IsSerialPortConnection>TRUE</IsSerialPortConnection></RoyalSSHConnection>"
         "<RoyalRDSConnection><ID>t6</ID><Name>f</Name><IsTelnetConnection>true</IsTelnetConnection></RoyalRDSConnection>"
         "<RoyalFileTransferConnection><ID>t7</ID><IsConnectionTemplate>True</IsConnectionTemplate></RoyalFileTransferConnection>"
         "<RoyalVNCConnection><ID>t8</ID><Name>h</Name><IsConnectionTemplate>false</IsConnectionTemplate></RoyalVNCConnection>",
         {"conn t1 a sftp @:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn t2 b sftp @:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn t6 f rdp @:3389 cred=- folder=- auth=password key=- fav=0 notes=",
          "conn t8 h vnc @:5900 cred=- folder=- auth=password key=- fav=0 notes="}},
        {"key files: first non-empty of the four fields, for every protocol",
         "<RoyalSSHConnection><ID>k1</ID><Name>a</Name><CredentialKeyFile/><CredentialPrivateKeyFile>/k2</CredentialPrivateKeyFile>"
         "<KeyFile>/k3</KeyFile></RoyalSSHConnection>"
         "<RoyalFileTransferConnection><ID>k2</ID><Name>b</Name><PrivateKeyFile>/k4</PrivateKeyFile></RoyalFileTransferConnection>"
         "<RoyalRDSConnection><ID>k3</ID><Name>c</Name><KeyFile>/k5</KeyFile></RoyalRDSConnection>",
         {"conn k1 a ssh @:22 cred=- folder=- auth=key key=/k2 fav=0 notes=",
          "conn k2 b sftp @:22 cred=- folder=- auth=key key=/k4 fav=0 notes=",
          "conn k3 c rdp @:3389 cred=- folder=- auth=key key=/k5 fav=0 notes="}},
        {"anything below a trashed folder is gone, a parent cycle is not the trash",
         "<RoyalTrash><ID>t</ID></RoyalTrash><RoyalFolder><ID>f1</ID><Name>old</Name><ParentID>t</ParentID></RoyalFolder>"
         "<RoyalSSHConnection><ID>c1</ID><Name>a</Name><ParentID>f1</ParentID></RoyalSSHConnection>"
         "<RoyalCredential><ID>k1</ID><Name>b</Name><ParentID>f1</ParentID></RoyalCredential>"
         "<RoyalFolder><ID>fa</ID><Name>A</Name><ParentID>fb</ParentID></RoyalFolder>"
         "<RoyalFolder><ID>fb</ID><Name>B</Name><ParentID>fa</ParentID></RoyalFolder>"
         "<RoyalSSHConnection><ID>c2</ID><Name>c</Name><ParentID>fa</ParentID></RoyalSSHConnection>",
         {"folder fa A parent=fb", "folder fb B parent=fa",
          "conn c2 c ssh @:22 cred=- folder=fa auth=agent key=- fav=0 notes="}},
        {"standard top-level folders show only when something lies in them",
         "<RoyalFolder><ID>t1</ID><Name>Tasks</Name><ParentID>d</ParentID></RoyalFolder>"
         "<RoyalFolder><ID>s1</ID><Name>Sub</Name><ParentID>t1</ParentID></RoyalFolder>"
         "<RoyalFolder><ID>s2</ID><Name>Tasks</Name><ParentID>s1</ParentID></RoyalFolder>"
         "<RoyalFolder><ID>c1</ID><Name>Credentials</Name></RoyalFolder>"
         "<RoyalFolder><ID>l1</ID><Name>tasks</Name></RoyalFolder>"
         "<RoyalFolder><ID>n1</ID></RoyalFolder><RoyalFolder><Name>no id</Name></RoyalFolder>"
         "<RoyalSSHConnection><ID>x1</ID><Name>a</Name><ParentID>s1</ParentID></RoyalSSHConnection>",
         {"folder t1 Tasks parent=-", "folder s1 Sub parent=t1", "folder s2 Tasks parent=s1", "folder l1 tasks parent=-",
          "folder n1 Folder parent=-", "conn x1 a ssh @:22 cred=- folder=s1 auth=agent key=- fav=0 notes="}},
        {"login modes against the library and credential objects",
         "<RoyalTrash><ID>t</ID></RoyalTrash>"
         "<RoyalCredential><ID>k1</ID><Name>gone</Name><ParentID>t</ParentID><UserName>trashed</UserName></RoyalCredential>"
         "<RoyalCredential><ID>k2</ID><Username>nameless</Username></RoyalCredential>"
         "<RoyalSSHConnection><ID>m2</ID><Name>a</Name><CredentialMode>2</CredentialMode><CredentialUsername/>"
         "<CredentialId>a9d1e0c2-0000-4000-8000-00000000aa01</CredentialId></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>m3</ID><Name>b</Name><CredentialMode>3</CredentialMode>"
         "<CredentialId>a9d1e0c2-0000-4000-8000-00000000aa01</CredentialId></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>m4</ID><Name>c</Name><CredentialMode>4</CredentialMode>"
         "<CredentialName>Library login</CredentialName></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>m5</ID><Name>d</Name><CredentialId>k1</CredentialId></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>m6</ID><Name>e</Name></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>m7</ID><Name>f</Name><CredentialFromParent>True</CredentialFromParent>"
         "<ParentID>m8</ParentID><CredentialUsername>loop</CredentialUsername></RoyalSSHConnection>"
         "<RoyalFolder><ID>m8</ID><Name>g</Name><CredentialFromParent>True</CredentialFromParent>"
         "<ParentID>m7</ParentID><CredentialUsername>loop</CredentialUsername></RoyalFolder>"
         "<RoyalSSHConnection><ID>m9</ID><Name>h</Name><CredentialFromParent>True</CredentialFromParent>"
         "<ParentID>nowhere</ParentID><CredentialUsername>own</CredentialUsername></RoyalSSHConnection>",
         {"folder m8 g parent=-",
          "cred k2 Credential user=nameless key=- folder=- fav=0 desc=",
          "conn m2 a ssh @:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn m3 b ssh libuser@:22 cred=aa01 folder=- auth=agent key=- fav=0 notes=",
          "conn m4 c ssh libuser@:22 cred=aa01 folder=- auth=agent key=- fav=0 notes=",
          "conn m5 d ssh trashed@:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn m6 e ssh nameless@:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn m7 f ssh loop@:22 cred=- folder=m8 auth=agent key=- fav=0 notes=",
          "conn m9 h ssh @:22 cred=- folder=- auth=agent key=- fav=0 notes="}},
        {"an id held twice: lookups find the later object, both connections show",
         "<RoyalFolder><ID>x</ID><Name>F</Name></RoyalFolder><RoyalCredential><ID>x</ID><Name>K</Name></RoyalCredential>"
         "<RoyalSSHConnection><ID>dup</ID><Name>a</Name><ParentID>x</ParentID></RoyalSSHConnection>"
         "<RoyalSSHConnection><ID>dup</ID><Name>b</Name><ParentID>x</ParentID></RoyalSSHConnection>",
         {"folder x F parent=-", "cred x K user= key=- folder=- fav=0 desc=",
          "conn dup a ssh @:22 cred=- folder=- auth=agent key=- fav=0 notes=",
          "conn dup b ssh @:22 cred=- folder=- auth=agent key=- fav=0 notes="}},
    };
    // One guard covers every case, because the login-mode case needs libraryCred present for m3
    // and m4 to resolve to aa01.
    AppCredentialsGuard guard({libraryCred()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The document has an ID, so docId is always "d" here and only the body varies.
        const RtszFile f = RtszFile::parse("<R><RoyalDocument><ID>d</ID><Name>W</Name></RoyalDocument>" + c.body + "</R>");
        EXPECT_EQ(summarize(f.model()), c.expected);
    }
}

// The text's objects are, by index: 0 the document without an ID, 1 the trash t, 2 connection "a"
// without an ID, 3 an empty self-closing credential, 4 a connection inside the trash, 5 a folder
// without an ID, and 6 a task object.
TEST(RtszModel, RecordsWithoutIdGetADerivedIdThatOnlyTheFirstChangeWritesIntoTheFile) {
    const std::string text =
        "<R>\n  <RoyalDocument>\n    <Name>W</Name>\n  </RoyalDocument>\n"
        "  <RoyalTrash>\n    <ID>t</ID>\n  </RoyalTrash>\n"
        "  <RoyalSSHConnection>\n    <Name>a</Name>\n  </RoyalSSHConnection>\n"
        "  <RoyalCredential />\n"
        "  <RoyalSSHConnection>\n    <Name>old</Name>\n    <ParentID>t</ParentID>\n  </RoyalSSHConnection>\n"
        "  <RoyalFolder>\n    <Name>no id</Name>\n  </RoyalFolder>\n"
        "  <RoyalTaskObject>\n    <Name>x</Name>\n  </RoyalTaskObject>\n</R>";
    // Parsing keeps the exact layout, so the serialized form can be compared byte for byte.
    RtszFile f = RtszFile::parse(text);
    // Reading changes nothing: an unchanged file is written back byte for byte.
    test::expectSameBytes(text, f.serialize());

    // The ids come from the objects, so every mapping (and every reading) gives the same ones.
    const RtszModel first = f.model();
    // Only one connection maps, because the other lies in the trash; the folder without an ID is
    // dropped as well, as in the edge cases.
    ASSERT_EQ(first.connections.size(), 1u);
    ASSERT_EQ(first.credentials.size(), 1u);
    // Each derived id is 36 characters with no uppercase hex letters; the docId is derived too,
    // since the document has no ID.
    for (const std::string& id : {first.docId, first.connections[0].id, first.credentials[0].id}) {
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
    }
    // A fresh parse of the same text gives the same ids, so they are computed from the objects'
    // content and not drawn at random on each call.
    const RtszModel again = RtszFile::parse(text).model();
    EXPECT_EQ(again.docId, first.docId);
    EXPECT_EQ(again.connections[0].id, first.connections[0].id);
    EXPECT_EQ(again.credentials[0].id, first.credentials[0].id);

    // Applying the records writes the ids, first in their objects; nothing else moves.
    RtszModel edited = first;
    // One record is changed so that apply has something to write; the ids ride along in every
    // record passed to it.
    edited.connections[0].name = "b";
    f.apply(edited.folders, edited.connections, edited.credentials);
    // Apply neither adds nor removes objects: the trashed connection, the folder without an ID and
    // the task object, none of which the model shows, are still there.
    EXPECT_EQ(f.objects.size(), 7u);
    auto firstField = [&](std::size_t i) { return f.objects[i].fields.empty() ? "" : f.objects[i].fields[0].name; };
    const std::vector<std::string> firstFields{firstField(0), firstField(1), firstField(2), firstField(3),
                                               firstField(4), firstField(5), firstField(6)};
    // Objects 0, 2 and 3 gained an ID inserted as their first field, including the formerly
    // self-closing credential; object 1 already began with ID; objects 4 to 6 were not among the
    // records, so they still start with Name.
    EXPECT_EQ(firstFields, (std::vector<std::string>{"ID", "ID", "ID", "ID", "Name", "Name", "Name"}));
    EXPECT_EQ(f.objects[0].get("ID"), first.docId);
    EXPECT_EQ(f.objects[2].get("ID"), first.connections[0].id);
    EXPECT_EQ(f.objects[3].get("ID"), first.credentials[0].id);

    // Reading the written text back gives the same ids, now stored in the file, together with the
    // new name.
    const RtszModel second = RtszFile::parse(f.serialize()).model();
    EXPECT_EQ(second.docId, first.docId);
    ASSERT_EQ(second.connections.size(), 1u);
    EXPECT_EQ(second.connections[0].id, first.connections[0].id);
    EXPECT_EQ(second.connections[0].name, "b");
    ASSERT_EQ(second.credentials.size(), 1u);
    EXPECT_EQ(second.credentials[0].id, first.credentials[0].id);
}

// An ID element that is present but empty gets the same treatment as a missing one.
TEST(RtszModel, EmptyWorkspaceIdGetsADerivedOneThatTheFirstChangeWrites) {
    const std::string text = "<R><RoyalDocument><Name>W</Name><ID/></RoyalDocument></R>";
    RtszFile f = RtszFile::parse(text);
    // get returns an empty value for the empty element rather than no value.
    EXPECT_EQ(f.objects[0].get("ID"), "");
    const std::string id = f.model().docId;
    EXPECT_EQ(id.size(), 36u);
    // Two mappings of the same unchanged object give the same derived id.
    EXPECT_EQ(f.model().docId, id);
    // Renaming is a change, so the derived id gets written; it goes into the existing ID element,
    // which stays second after Name instead of being inserted first as a missing ID would be.
    f.setDocumentName("Renamed");
    EXPECT_EQ(f.objects[0].fields[1].name, "ID");
    EXPECT_EQ(f.objects[0].get("ID"), id);
    EXPECT_EQ(f.model().docId, id);
}

}  // namespace
}  // namespace brivane
