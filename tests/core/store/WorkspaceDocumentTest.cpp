// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>

#include "core/formats/Zip.h"
#include "core/records/StoreError.h"
#include "core/store/RecordMapping.h"
#include "core/store/WorkspaceDocument.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
using nlohmann::json;
using test::readFile;
using test::TempDir;

// Removes the "modified" member from pretty-printed JSON, from its key up to the end of its line,
// so two writes can be compared; the text is returned as is when the member is absent.
std::string withoutModified(std::string text) {
    auto at = text.find("\"modified\" : \"");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
    return text;
}

// The document holds members the reader does not model (theme, icon, tags, expires, secrets), a
// stale folder docId, and three connection elements that become no record: the telnet entry, the
// number 42 and the entry without an id.
const char* const kDocumentWithUnknowns = R"({
  "format": "brivane", "version": 2, "id": "doc-1", "name": "Team",
  "theme": {"colour": "blue"}, "modified": "2020-01-01T00:00:00Z",
  "folders": [{"id": "f1", "name": "Web", "parentId": null, "icon": "globe", "docId": "stale"}],
  "connections": [
    {"id": "c1", "name": "web", "folderId": "f1", "protocol": "ssh", "host": "h", "tags": ["a"],
     "hasPassword": true, "favorite": false},
    {"id": "c2", "name": "telnet box", "protocol": "telnet", "host": "t"},
    42,
    {"name": "no id", "protocol": "ssh"},
    {"id": "c3", "protocol": "rdp", "host": "w", "credentialId": "k1"}
  ],
  "credentials": [{"id": "k1", "name": "ops", "username": "ops", "expires": "never"}],
  "secrets": {"mode": "keychain", "items": {}}
})";

// Both extensions are tried, since the writer chooses plain JSON or a package by the file name.
TEST(WorkspaceDocument, ReadsRecordsAndKeepsEveryUnknownMemberThroughASave) {
    TempDir dir;
    for (const char* fileName : {"team.brivane", "team.brvz"}) {
        SCOPED_TRACE(fileName);
        auto state = readWorkspaceDocument(kDocumentWithUnknowns, dir / fileName);
        EXPECT_EQ(state->info.name, "Team");
        EXPECT_EQ(state->info.format, DocFormat::brivane);
        // Only c1 and c3 become records, so c3 is at index 1.
        ASSERT_EQ(state->connections.size(), 2u);
        EXPECT_EQ(state->connections[0].folderId, "f1");
        // docId is taken from the document's id, not from any member of the connection.
        EXPECT_EQ(state->connections[0].docId, "doc-1");
        EXPECT_EQ(state->connections[1].port, 3389);  // default port of its protocol
        EXPECT_EQ(state->connections[1].credentialId, "k1");

        std::string bytes = writeWorkspaceDocument(*state, dir / fileName);
        std::string text = fileName == std::string("team.brvz") ? Zip::extract(bytes).at("document.json") : bytes;
        json written = json::parse(text);
        // The writer puts 1 as the version even though the input said 2.
        EXPECT_EQ(written["version"], 1);
        EXPECT_EQ(written["theme"]["colour"], "blue");
        EXPECT_NE(written["modified"], "2020-01-01T00:00:00Z");
        EXPECT_EQ(written["folders"][0]["icon"], "globe");
        // The stale docId on the folder is dropped rather than kept as an unknown member.
        EXPECT_FALSE(written["folders"][0].contains("docId"));
        const json& conns = written["connections"];
        ASSERT_EQ(conns.size(), 5u);  // the three elements that are no records stay where they were
        EXPECT_EQ(conns[0]["tags"], json::array({"a"}));
        // hasPassword is read from the file but not written back.
        EXPECT_FALSE(conns[0].contains("hasPassword"));
        EXPECT_FALSE(conns[0].contains("favorite"));  // false is never written
        EXPECT_EQ(conns[1]["protocol"], "telnet");
        EXPECT_EQ(conns[2], 42);
        EXPECT_EQ(conns[3]["name"], "no id");
        EXPECT_EQ(conns[4]["port"], 3389);
        EXPECT_EQ(written["credentials"][0]["expires"], "never");

        // Reading what was written and writing again changes nothing but "modified".
        auto again = readWorkspaceDocument(bytes, dir / fileName);
        std::string second = writeWorkspaceDocument(*again, dir / fileName);
        std::string secondText =
            fileName == std::string("team.brvz") ? Zip::extract(second).at("document.json") : second;
        EXPECT_EQ(withoutModified(secondText), withoutModified(text));
    }
}

TEST(WorkspaceDocument, PackageHoldsTheStoredMimetypeFirstAndPassesUnzip) {
    TempDir dir;
    auto state = readWorkspaceDocument(kDocumentWithUnknowns, dir / "t.brvz");
    std::string bytes = writeWorkspaceDocument(*state, dir / "t.brvz");
    // A zip file starts with the local file header signature. The first entry's name follows the
    // fixed 30-byte header, and its content at offset 38 (30 plus the 8 name bytes) can be read as
    // plain text only when it is stored uncompressed with no extra field.
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    EXPECT_EQ(bytes.substr(38, 32), "application/vnd.brivane.document");
    // The package holds exactly two entries: mimetype and document.json.
    auto entries = Zip::extract(bytes);
    EXPECT_EQ(entries.size(), 2u);
    test::writeFile(dir / "t.brvz", bytes);
    EXPECT_EQ(test::runCommand("unzip -tq '" + (dir / "t.brvz").string() + "' >/dev/null"), 0);
    // unzip -Z1 lists one name per line; joined with spaces they must read exactly "mimetype
    // document.json ", in that order.
    EXPECT_EQ(test::runCommand("unzip -Z1 '" + (dir / "t.brvz").string() + "' | tr '\\n' ' ' | grep -qx 'mimetype document.json '"), 0);
}

TEST(WorkspaceDocument, RecognisesPackagesByContentWhateverTheExtension) {
    TempDir dir;
    auto state = readWorkspaceDocument(kDocumentWithUnknowns, dir / "a.brvz");
    std::string package = writeWorkspaceDocument(*state, dir / "a.brvz");
    // Package bytes read under a .brivane name are still recognised as a zip by their content.
    auto fromRenamed = readWorkspaceDocument(package, dir / "renamed.brivane");
    EXPECT_EQ(fromRenamed->info.id, "doc-1");
    // Written back by its new extension: plain JSON.
    EXPECT_EQ(writeWorkspaceDocument(*fromRenamed, dir / "renamed.brivane").front(), '{');
}

TEST(WorkspaceDocument, RefusesWhatIsNoWorkspace) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const char* notWorkspace = "x.brvz is not a Brivane workspace.";
    // format must be exactly "brivane" and id must be a string. Broken JSON and a damaged package
    // have their own messages; every other refusal names the file.
    const Case cases[] = {
        {"format in capitals", R"({"format":"Brivane","id":"a"})", notWorkspace},
        {"no id", R"({"format":"brivane"})", notWorkspace},
        {"id not text", R"({"format":"brivane","id":7})", notWorkspace},
        {"array", R"([1])", notWorkspace},
        {"package without document", Zip::archive({{"mimetype", kWorkspaceMimeType, false}}), notWorkspace},
        {"broken JSON", "{", "The data couldn't be read because it isn't in the correct format."},
        {"damaged package", std::string("PK\x03\x04", 4) + "junk", "The file isn't a valid workspace file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readWorkspaceDocument(c.bytes, dir / "x.brvz");
            ADD_FAILURE() << "accepted";
        } catch (const StoreError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Without a name member, the file stem becomes the workspace name.
    auto unnamed = readWorkspaceDocument(R"({"format":"brivane","id":"a"})", dir / "Ops Team.brivane");
    EXPECT_EQ(unnamed->info.name, "Ops Team");
}

// Ports are held as 64-bit integers.
TEST(RecordMapping, PortsAreSixtyFourBitAndUnchangedByReadingAndWriting) {
    struct Case {
        const char* port;  // JSON text
        std::int64_t read;
        const char* written;
    };
    // A number that fits in int64 is kept as is, and a float with an integer value such as 22.0 is
    // read and written as 22. Anything out of range falls back to the SSH default of 22;
    // 9223372036854775808 is one more than INT64_MAX.
    const Case cases[] = {
        {"9223372036854775807", INT64_MAX, "9223372036854775807"},
        {"-9223372036854775808", INT64_MIN, "-9223372036854775808"},
        {"4294967318", 4294967318, "4294967318"},
        {"65536", 65536, "65536"},
        {"22.0", 22, "22"},
        {"9223372036854775808", 22, "22"},  // beyond 64 bits: the protocol's default
        {"1e300", 22, "22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        // Each case is an SSH connection that differs only in its port, read into document "d".
        auto conn = connFromJson(json::parse(std::string(R"({"id":"a","protocol":"ssh","port":)") + c.port + "}"), "d");
        ASSERT_TRUE(conn);
        EXPECT_EQ(conn->port, c.read);
        json old = json::parse(std::string(R"({"port":)") + c.port + "}");
        // The old JSON is passed as the base, yet its out-of-range text must not come back:
        // "1e300" is written as 22.
        EXPECT_EQ(connToJson(*conn, &old)["port"].dump(), c.written);
    }
}

TEST(RecordMapping, ReadsDefaultsAndWritesOnlyWhatTheRecordHas) {
    // sftp takes the SSH-like default of key authentication. An unknown authMethod or rdpClient
    // falls back to its default, a known vncClient value is kept, and a port given as text is
    // ignored.
    auto ssh = connFromJson(json::parse(R"({"id":"a","protocol":"sftp","authMethod":"bogus","rdpClient":"x",
        "vncClient":"screensharing","port":"22"})"), "d");
    ASSERT_TRUE(ssh);
    EXPECT_EQ(ssh->authMethod, AuthMethod::key);  // ssh-like default
    EXPECT_EQ(ssh->port, 22);                     // a text port counts as absent
    EXPECT_EQ(ssh->rdpClient, RdpClient::embedded);
    EXPECT_EQ(ssh->vncClient, VncClient::screensharing);
    auto rdp = connFromJson(json::parse(R"({"id":"b","protocol":"rdp"})"), "d");
    EXPECT_EQ(rdp->authMethod, AuthMethod::password);
    // The protocol must match in case; "SSH" gives no record.
    EXPECT_FALSE(connFromJson(json::parse(R"({"id":"c","protocol":"SSH"})"), "d"));

    Conn c = *rdp;
    // With no old JSON, only the record's own members are written: optional ones are left out,
    // notes is always written (empty here) and folderId is written as null.
    json written = connToJson(c, nullptr);
    for (const char* absent : {"keyPath", "domain", "sftpPath", "favorite", "credentialId", "usernameOverride"})
        EXPECT_FALSE(written.contains(absent)) << absent;
    EXPECT_EQ(written["notes"], "");
    EXPECT_TRUE(written["folderId"].is_null());
    // Once the optional members are set, each of them appears in the output.
    c.domain = "CORP";
    c.favorite = true;
    c.usernameOverride = "deploy";
    c.credentialId = "k";
    written = connToJson(c, nullptr);
    EXPECT_EQ(written["domain"], "CORP");
    EXPECT_EQ(written["favorite"], true);
    EXPECT_EQ(written["usernameOverride"], "deploy");
    EXPECT_EQ(written["credentialId"], "k");

    // An unnamed credential is called "Credential" and an unnamed folder "Folder"; a parentId that
    // is not a string is read as absent.
    auto cred = credFromJson(json::parse(R"({"id":"k"})"), "d");
    EXPECT_EQ(cred->name, "Credential");
    json credJson = credToJson(*cred, nullptr);
    EXPECT_FALSE(credJson.contains("notes"));  // unlike a connection's notes
    auto folder = folderFromJson(json::parse(R"({"id":"f","parentId":5})"), "d");
    EXPECT_EQ(folder->name, "Folder");
    EXPECT_FALSE(folder->parentId);
}

// When "folders" or "credentials" is not an array, writeRecords puts the original value back
// rather than writing an empty list in its place.
TEST(RecordMapping, AMemberThatIsNoListIsKeptWhileNoRecordReplacesIt) {
    DocState state;
    state.info.id = "d";
    json document = json::parse(R"({"folders": 5, "connections": [], "credentials": "x"})");
    readRecords(state, document);
    json out = json::object();
    writeRecords(state, out);
    EXPECT_EQ(out["folders"], 5);
    EXPECT_EQ(out["credentials"], "x");
}

}  // namespace
}  // namespace brivane
