// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "core/importers/ConnectionImport.h"
#include "core/records/StoreError.h"
#include "support/TempDir.h"

namespace brivane {

// Defined in the same namespace as Found so gtest can find it by argument lookup and print
// readable values on failure.
void PrintTo(const ConnectionImport::Found& f, std::ostream* os) {
    *os << "{" << f.name << ", " << name(f.proto) << ", " << f.host << ", " << f.port << ", " << f.username << ", "
        << f.domain << "}";
}

namespace {

using Found = ConnectionImport::Found;
using test::TempDir;
using test::writeFile;

// An empty expected value means the reader must find no computer address.
struct Case {
    const char* name;
    std::string input;
    std::optional<Found> expected;
};

// Builds the path of a checked-in file under the source tree's tests/data/import.
std::string fixture(const std::string& file) { return std::string(BRIVANE_SOURCE_DIR) + "/tests/data/import/" + file; }

std::string xmlLocation(const std::string& urlElement) {
    // Produces a minimal XML property list whose root dictionary holds only a URL key followed by
    // the given element.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>URL</key>\n\t" +
           urlElement + "\n</dict>\n</plist>\n";
}

// Starts with the byte-order mark and turns each byte into one 16-bit unit with a zero high byte.
// For example, "h" big-endian becomes FE FF 00 68. This only suits ASCII input.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) bytes += '\0';
        bytes += c;
        if (!bigEndian) bytes += '\0';
    }
    return bytes;
}

// Found's fields run name, protocol, host, port, username and domain. Each setting line has the
// form key:type:value.
TEST(ConnectionImport, RdpTakesAddressPortUserAndDomainFromTheSettingLines) {
    const Case cases[] = {
        {"port inside full address, DOMAIN\\user, CR LF",
         "screen mode id:i:2\r\nfull address:s:10.0.4.12:3390\r\nusername:s:CORP\\maria\r\nprompt for credentials:i:1\r\n",
         Found{"n", Proto::rdp, "10.0.4.12", 3390, "maria", "CORP"}},
        {"server port line and .\\user is a local account",
         "full address:s:ws01.corp.example\nserver port:i:3391\nusername:s:.\\admin\n",
         Found{"n", Proto::rdp, "ws01.corp.example", 3391, "admin", ""}},
        {"bare host without server port is 3389", "full address:s:desk", Found{"n", Proto::rdp, "desk", 3389}},
        {"server port that does not parse is 3389", "full address:s:desk\nserver port:i:33 91\n",
         Found{"n", Proto::rdp, "desk", 3389}},
        {"port 0 in the address falls back to server port", "full address:s:desk:0\nserver port:i:3392",
         Found{"n", Proto::rdp, "desk", 3392}},
        {"port in the address wins over server port", "full address:s:desk:3390\nserver port:i:3392",
         Found{"n", Proto::rdp, "desk", 3390}},
        {"bracketed IPv6 with port", "full address:s:[fe80::1]:3390", Found{"n", Proto::rdp, "fe80::1", 3390}},
        {"bare IPv6 keeps the whole text", "full address:s:fe80::1\nserver port:i:3393",
         Found{"n", Proto::rdp, "fe80::1", 3393}},
        {"keys ignore case and blanks, values are trimmed", " Full Address :S:\t\u00a0desk \u3000\nUserName:s: bob ",
         Found{"n", Proto::rdp, "desk", 3389, "bob"}},
        {"a later line replaces an earlier one", "full address:s:old\nfull address:s:new",
         Found{"n", Proto::rdp, "new", 3389}},
        {"the domain line replaces the backslash domain", "full address:s:h\nusername:s:CORP\\ann\ndomain:s:LAB",
         Found{"n", Proto::rdp, "h", 3389, "ann", "LAB"}},
        {"an empty domain line keeps the backslash domain", "full address:s:h\nusername:s:CORP\\ann\ndomain:s:",
         Found{"n", Proto::rdp, "h", 3389, "ann", "CORP"}},
        {"only the first backslash splits", "full address:s:h\nusername:s:A\\b\\c", Found{"n", Proto::rdp, "h", 3389, "b\\c", "A"}},
        {"a domain line of . is a local account too", "full address:s:h\nusername:s:ann\ndomain:s:.",
         Found{"n", Proto::rdp, "h", 3389, "ann", ""}},
        {"alternate full address when full address is missing", "alternate full address:s:alt:3395",
         Found{"n", Proto::rdp, "alt", 3395}},
        {"Unicode line separators split lines", "full address:s:h\u2028username:s:u\u0085domain:s:D\u2029x:s:y\rz:s:w",
         Found{"n", Proto::rdp, "h", 3389, "u", "D"}},
        {"a port beyond 32 bits is kept as written", "full address:s:h:4294970685",
         Found{"n", Proto::rdp, "h", 4294970685}},
        {"empty full address gives nothing even with an alternate", "full address:s:\nalternate full address:s:alt",
         std::nullopt},
        {"a line with one colon is ignored", "full address:desk", std::nullopt},
        {"not an rdp file", "[Connection]\nHost=nas:1\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument becomes the Found name.
        EXPECT_EQ(ConnectionImport::rdp(c.input, "n"), c.expected);
    }
}

// A number after a single colon below 100 is a display, added to 5900, so 99 gives 5999. From 100
// up the number is a port, and "::" always introduces a port.
TEST(ConnectionImport, VncReadsTheStylesOfSeveralViewersAndIgnoresPasswords) {
    const Case cases[] = {
        {"RealVNC display number", "[Connection]\nHost=nas.example.lan:1\nUserName=maria\n",
         Found{"n", Proto::vnc, "nas.example.lan", 5901, "maria"}},
        {"TigerVNC literal port", "TigerVNC Configuration file Version 1.0\nServerName=10.1.1.5::5999\n",
         Found{"n", Proto::vnc, "10.1.1.5", 5999}},
        {"TightVNC host and port lines, password ignored", "[connection]\nhost=pi4\nport=5902\npassword=ab12\n",
         Found{"n", Proto::vnc, "pi4", 5902}},
        {"99 is still a display", "host=h:99", Found{"n", Proto::vnc, "h", 5999}},
        {"100 is a port", "host=h:100", Found{"n", Proto::vnc, "h", 100}},
        {"no port is 5900", "Server=h", Found{"n", Proto::vnc, "h", 5900}},
        {"port 0 and unparsable ports are ignored", "host=h:2\nport=0", Found{"n", Proto::vnc, "h", 5902}},
        {"port with text is ignored", "host=h\nport=59o1", Found{"n", Proto::vnc, "h", 5900}},
        {"bracketed IPv6 loses its brackets", "host=[::1]", Found{"n", Proto::vnc, "::1", 5900}},
        {"the host is trimmed after the display is split", "host = h :3 ", Found{"n", Proto::vnc, "h", 5903}},
        {"user when there is no username", "host=h\nUser=ann", Found{"n", Proto::vnc, "h", 5900, "ann"}},
        {"username wins over user", "host=h\nuser=ann\nusername=bob", Found{"n", Proto::vnc, "h", 5900, "bob"}},
        {"a later line replaces an earlier one", "host=a\nHOST=b", Found{"n", Proto::vnc, "b", 5900}},
        {"an empty host line hides servername", "host=\nservername=h", std::nullopt},
        {"no server line", "[connection]\nport=5900\npassword=x\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionImport::vnc(c.input, "n"), c.expected);
    }
}

// Only the URL member of the root dictionary is read. The user part is percent-decoded, the
// password part is dropped and the scheme is not checked.
TEST(ConnectionImport, VnclocTakesHostPortAndUserFromTheUrl) {
    const Case cases[] = {
        {"user, host and port", xmlLocation("<string>vnc://maria@mini.example.lan:5900</string>"),
         Found{"n", Proto::vnc, "mini.example.lan", 5900, "maria"}},
        {"no port is 5900", xmlLocation("<string>vnc://mini.example.lan</string>"),
         Found{"n", Proto::vnc, "mini.example.lan", 5900}},
        {"password in the URL is not read, user is decoded",
         xmlLocation("<string>vnc://j%40doe:secret@h:5905/</string>"), Found{"n", Proto::vnc, "h", 5905, "j@doe"}},
        {"IPv6 literal", xmlLocation("<string>vnc://[fe80::1]:5901</string>"), Found{"n", Proto::vnc, "fe80::1", 5901}},
        {"the scheme is not checked", xmlLocation("<string>rfb://h:5910</string>"), Found{"n", Proto::vnc, "h", 5910}},
        {"no host", xmlLocation("<string>vnc://maria@:5900</string>"), std::nullopt},
        {"no authority", xmlLocation("<string>vnc:mini.example.lan</string>"), std::nullopt},
        {"malformed port", xmlLocation("<string>vnc://h:59x0</string>"), std::nullopt},
        {"URL is not a string", xmlLocation("<integer>5900</integer>"), std::nullopt},
        {"no URL member",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Host</key><string>h</string></dict></plist>",
         std::nullopt},
        {"root is not a dictionary",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>vnc://h</string></array></plist>", std::nullopt},
        {"not a property list", "URL=vnc://h:5900\n", std::nullopt},
        {"truncated binary property list", std::string("bplist00\xd1\x01\x02", 11), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionImport::vncloc(c.input, "n"), c.expected);
    }
}

// Old text-style lists accept quoted or bare strings, either quote mark, comments, and nested
// lists, dictionaries and data. Braces and the last semicolon are optional, and the key "URL" is
// case-sensitive.
TEST(ConnectionImport, VnclocReadsTheOlderTextStyleOfPropertyLists) {
    const Found h5905{"n", Proto::vnc, "host", 5905};
    const Case cases[] = {
        {"quoted URL", "{ URL = \"vnc://host:5905\"; }", h5905},
        {"unquoted URL, no blanks", "{URL=vnc://host:5905;}", h5905},
        {"single quotes, last semicolon left out", "{ URL = 'vnc://host:5905' }", h5905},
        {"comments and other members of every kind",
         "// saved by hand\n{\n  Version = 1.0; /* a note */\n  Tags = (a, \"b c\", (d));\n"
         "  Extra = { Nested = { x = y; }; };\n  Blob = <0fa1 b2>;\n  URL = \"vnc://maria@host:5905\";\n}\n",
         Found{"n", Proto::vnc, "host", 5905, "maria"}},
        {"escapes in a quoted string", R"({ URL = "vnc:\/\/h\U00e9:5905"; })", Found{"n", Proto::vnc, "h\u00e9", 5905}},
        {"the strings-file form without braces", "URL = \"vnc://host:5905\";\n", h5905},
        {"a later URL wins", "{ URL = vnc://old; URL = vnc://host:5905; }", h5905},
        {"URL is a list", "{ URL = (\"vnc://host:5905\"); }", std::nullopt},
        {"URL is not named", "{ Url = \"vnc://host:5905\"; }", std::nullopt},
        {"unterminated string", "{ URL = \"vnc://host:5905; }", std::nullopt},
        {"unterminated dictionary", "{ URL = \"vnc://host:5905\";", std::nullopt},
        {"missing semicolon between members", "{ A = b URL = \"vnc://host:5905\"; }", std::nullopt},
        {"text after the dictionary", "{ URL = \"vnc://host:5905\"; } x", std::nullopt},
        {"a comment left open", "{ URL = \"vnc://host:5905\"; } /* x", std::nullopt},
        {"a top level list", "(\"vnc://host:5905\")", std::nullopt},
        {"lists nested beyond any sense", "{ URL = vnc://host:5905; X = " + std::string(100000, '(') + "; }",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionImport::vncloc(c.input, "n"), c.expected);
    }
}

// The second argument to splitHostPort is the port used when none parses. A port that fails to
// parse leaves the whole input as the host.
TEST(ConnectionImport, AddressesSplitIntoHostAndPort) {
    struct AddressCase {
        const char* name;
        std::string input;
        std::pair<std::string, std::int64_t> expected;
    };
    const AddressCase hostPort[] = {
        {"host and port", "h:3390", {"h", 3390}},
        {"bracketed IPv6 and port", "[2001:db8::5]:3390", {"2001:db8::5", 3390}},
        {"bracketed IPv6 alone", "[2001:db8::5]", {"2001:db8::5", -1}},
        {"bracketed IPv6, port that does not parse", "[::1]:x", {"::1", -1}},
        {"bare IPv6", "2001:db8::5", {"2001:db8::5", -1}},
        {"colon with nothing after it", "h:", {"h:", -1}},
        {"signed port", "h:+3390", {"h", 3390}},
        {"blank before the port", "h: 3390", {"h: 3390", -1}},
        {"beyond 64 bits does not parse", "h:9223372036854775808", {"h:9223372036854775808", -1}},
        {"most negative 64-bit value parses", "h:-9223372036854775808", {"h", INT64_MIN}},
    };
    for (const auto& c : hostPort) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionImport::splitHostPort(c.input, -1), c.expected);
    }
    // vncAddress adds a display to 5900 even when negative, so -1 gives 5899. "::" gives a literal
    // port however small.
    const AddressCase vnc[] = {
        {"display", "h:1", {"h", 5901}},
        {"negative display", "h:-1", {"h", 5899}},
        {"literal port", "h::5999", {"h", 5999}},
        {"literal port too small for a display", "h::1", {"h", 1}},
        {"only the first :: is a port separator", "fe80::1::5901", {"fe80::1::5901", 5900}},
        {"bracketed IPv6", "[fe80::1]", {"fe80::1", 5900}},
        {"only brackets", "[]", {"", 5900}},
    };
    for (const auto& c : vnc) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionImport::vncAddress(c.input), c.expected);
    }
}

// Files marked UTF-16 (either byte order) or UTF-8 are decoded first. The extension, compared
// without case, picks the reader: rdp and vncloc have their own, and anything else is read as VNC.
TEST(ConnectionImport, ReadDecodesTheFileAndPicksTheReaderByExtension) {
    TempDir dir;
    const std::string line = "full address:s:desk:3390\r\nusername:s:CORP\\ann\r\n";
    const Found desk{"desk", Proto::rdp, "desk", 3390, "ann", "CORP"};
    struct FileCase {
        const char* name;
        std::string file;
        std::string bytes;  // empty: `file` is a checked-in fixture
        Found expected;
    };
    const FileCase cases[] = {
        {"UTF-16LE fixture with mark", fixture("desk42-utf16le.rdp"), "",
         Found{"desk42-utf16le", Proto::rdp, "desk42.example.lan", 3390, "Zo\u00eb", "CORP"}},
        {"XML property list fixture", fixture("studio-mac.vncloc"), "",
         Found{"studio-mac", Proto::vnc, "studio.example.lan", 5901, "maria"}},
        {"binary property list fixture", fixture("render-node.vncloc"), "",
         Found{"render-node", Proto::vnc, "render-node.example.lan", 5900}},
        {"UTF-16BE with mark", dir / "desk.rdp", utf16(line, true), desk},
        {"UTF-8 with mark", dir / "desk.rdp", "\xEF\xBB\xBF" + line, desk},
        {"capital extension", dir / "desk.RDP", line, desk},
        {"name keeps inner dots", dir / "desk.eu.rdp", line, Found{"desk.eu", Proto::rdp, "desk", 3390, "ann", "CORP"}},
        {"VNC in capitals is a VNC file", dir / "nas.VNC", "Host=nas:1\n", Found{"nas", Proto::vnc, "nas", 5901}},
        {"any other extension is a VNC file", dir / "nas.txt", "host=nas\n", Found{"nas", Proto::vnc, "nas", 5900}},
        // 19 bytes, invalid as UTF-8: neither reading works, so bad bytes become U+FFFD.
        {"Latin-1 text", dir / "pi.vnc", "host=pi4\nuser=J\xF6rg\n", Found{"pi", Proto::vnc, "pi4", 5900, "J\uFFFDrg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only generated cases are written, over the fixed temporary names. The same desk.rdp is
        // rewritten by each case in turn.
        if (!c.bytes.empty()) writeFile(c.file, c.bytes);
        EXPECT_EQ(ConnectionImport::read(c.file), c.expected);
    }
}

// The sentences name only the file, not its folder. A missing file gets its own sentence with the
// name in curly quotes.
TEST(ConnectionImport, ReadNamesTheFileWhenItHoldsNoAddressOrCannotBeRead) {
    TempDir dir;
    struct FailCase {
        const char* name;
        std::string file;
        std::optional<std::string> bytes;  // none: the file is not created
        std::string message;
    };
    const FailCase cases[] = {
        {"empty full address", "a.rdp", "full address:s:\nalternate full address:s:alt\n",
         "a.rdp has no computer address in it."},
        {"vncloc that is no property list", "b.vncloc", "host=h\n", "b.vncloc has no computer address in it."},
        {"display without a host", "c.vnc", "host=:1\n", "c.vnc has no computer address in it."},
        {"vncloc URL without host", "d.vncloc", xmlLocation("<string>vnc:///</string>"),
         "d.vncloc has no computer address in it."},
        {"empty file", "e.rdp", "", "e.rdp has no computer address in it."},
        {"missing file", "f.rdp", std::nullopt,
         "The file \u201cf.rdp\u201d couldn't be opened because there is no such file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes) writeFile(dir / c.file, *c.bytes);
        try {
            ConnectionImport::read(dir / c.file);
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }

    if (geteuid() != 0) {  // root reads any file
        writeFile(dir / "locked.rdp", "full address:s:h\n");
        ::chmod((dir / "locked.rdp").c_str(), 0);
        // Only the error type is checked for the unreadable file, not its sentence.
        EXPECT_THROW(ConnectionImport::read(dir / "locked.rdp"), StoreError);
    }
}

}  // namespace
}  // namespace brivane
