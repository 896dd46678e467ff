// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/rtsz/RtszFile.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "core/records/StoreError.h"
#include "RtszTestSupport.h"

namespace brivane {
namespace {

using test::expectSameBytes;
using test::fid;
using test::rtszFixture;

// Tests RtszFile, which parses .rtsz text into a byte-order-mark flag, a prolog, the root's tag
// and attribute text, a list of objects and the trailing text, and writes it back with serialize.
// Each object is an RObject with a tag, attribute text and RField children whose raw text is kept
// undecoded; a nullopt raw marks a self-closing field, and objects[0] is the workspace object. The
// tests cover byte-exact round trips, the layout rewrite, how elements and the root are cut,
// refusals, bounded work on large input, entity decoding, format detection, escaped setting,
// stamps, new files, cloning and renaming.
const std::string kNoRoot = "This is not an .rtsz file (no XML root element found).";
const std::string kNoWorkspace = "This .rtsz file has no workspace entry.";
// The byte-order mark prefix: parse reports it through bom, and serialize puts it back, as the
// round-trip cases check.
const std::string kBom = "\xEF\xBB\xBF";

// A root holding a workspace object with an id, then `body`.
std::string wrap(const std::string& body) {
    return "<R><RoyalDocument><ID>d</ID></RoyalDocument>" + body + "</R>";
}
// The serialized form of wrap's head: serialize indents each nesting level by two spaces and ends
// lines with LF, so expected outputs append the remaining objects and the root's end tag to this.
const std::string kWrappedHead = "<R>\n  <RoyalDocument>\n    <ID>d</ID>\n  </RoyalDocument>\n";

// Joins `times` copies of unit; zero or a negative count gives an empty string.
std::string repeated(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

// Compact picture of the objects after the workspace object: tag[attrs]{field[attrs]=raw,field/}.
std::string describe(const RtszFile& f) {
    std::string out;
    // Starts at 1 to leave out the workspace object that wrap puts first, so expected strings list
    // only the objects under test.
    for (std::size_t i = 1; i < f.objects.size(); ++i) {
        const RObject& o = f.objects[i];
        out += o.tag + (o.attrs.empty() ? "" : "[" + o.attrs + "]");
        if (!o.fields.empty()) {
            out += "{";
            for (std::size_t k = 0; k < o.fields.size(); ++k) {
                const RField& fl = o.fields[k];
                out += (k ? "," : "") + fl.name + (fl.attrs.empty() ? "" : "[" + fl.attrs + "]");
                // A field with text prints as =raw, undecoded; a self-closing field, whose raw is
                // nullopt, prints as a slash.
                out += fl.raw ? "=" + *fl.raw : "/";
            }
            out += "}";
        }
        out += ";";
    }
    return out;
}

TEST(RtszFile, FileInTheFixedLayoutComesBackByteForByte) {
    const std::string plain = rtszFixture("plain.rtsz");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"fixture", plain},
        {"fixture with byte-order mark", kBom + plain},
        {"no line end after the root", plain.substr(0, plain.size() - 1)},
        {"CRLF and blanks after the root", plain.substr(0, plain.size() - 1) + "\r\n \r\n"},
        {"CRLF prolog", "<?xml version=\"1.0\"?>\r\n<!-- a -->\r\n" + plain.substr(plain.find("<RTSZDocument"))},
    };
    // Each input is already in the layout serialize writes, so the output must match byte for
    // byte; what lies outside the root (a byte-order mark, a CRLF prolog, a missing final newline,
    // CRLF and blanks after the root) is kept as it stands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RtszFile f = RtszFile::parse(c.bytes);
        EXPECT_EQ(f.bom, c.bytes.starts_with(kBom));
        expectSameBytes(c.bytes, f.serialize());
    }
}

TEST(RtszFile, ReadsThePiecesOfTheFixture) {
    const RtszFile f = RtszFile::parse(rtszFixture("plain.rtsz"));
    EXPECT_FALSE(f.bom);
    EXPECT_EQ(f.prolog, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Hand-made test workspace: folders, every "
                        "connection kind, each login mode, the trash. -->\n");
    EXPECT_EQ(f.rootTag, "RTSZDocument");
    EXPECT_EQ(f.rootAttrs, "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" Version=\"1\"");
    EXPECT_EQ(f.trailing, "\n");
    // Twenty-one objects: the workspace object first and, at the end, the task and the gateway
    // checked below.
    ASSERT_EQ(f.objects.size(), 21u);
    EXPECT_EQ(f.objects[0].get("Name"), "Lab & Office");

    const RObject& gateway = f.objects.back();
    EXPECT_EQ(gateway.tag, "RoyalSecureGateway");
    EXPECT_EQ(gateway.attrs, "Enabled=\"false\"");
    EXPECT_TRUE(gateway.fields.empty());

    const RObject& task = f.objects[f.objects.size() - 2];
    EXPECT_EQ(task.attrs, "Kind=\"Command\"");
    EXPECT_EQ(task.get("Arguments"), "<![CDATA[--flag <x> & y]]>");  // markup is not decoded
    EXPECT_EQ(task.get("Extra"), "<Item Key=\"a\">1</Item><Item Key=\"b\" />");
    EXPECT_EQ(task.get("Empty"), "");
    // get and raw differ: an empty element has raw "" and a self-closing one nullopt, yet get
    // returns "" for both; only an absent field makes get return nullopt.
    EXPECT_EQ(task.fields[5].raw, "");
    EXPECT_EQ(task.get("Missing"), "");
    EXPECT_FALSE(task.fields[6].raw.has_value());
    EXPECT_EQ(task.get("Nothing"), std::nullopt);

    const RObject& rdp = f.objects[10];
    ASSERT_EQ(rdp.get("ID"), fid("0021"));
    EXPECT_EQ(rdp.fields[11].attrs, "xml:space=\"preserve\"");
    // get decodes entity references in the raw text once, while the xml:space attribute stays in
    // the field's own attribute text.
    EXPECT_EQ(rdp.get("Description"), "  Caf\u00e9 \u00e9 &amp; \"quoted\"");
}

// Only bytes inside the root are reformatted: comments and stray text between elements go,
// self-closing tags get one blank before the slash, and spaces, tabs, U+3000 and U+00A0 at the
// ends of attribute text go, while a leading line break stays, as in the B case.
TEST(RtszFile, RewritesTheLayoutAndKeepsEverythingElse) {
    const struct {
        const char* name;
        std::string input, expected;
    } cases[] = {
        {"CRLF inside the root becomes LF, outside it stays",
         "<?xml?>\r\n<R>\r\n\t<RoyalDocument>\r\n\t\t<ID>d</ID>\r\n\t</RoyalDocument>\r\n</R>\r\n",
         "<?xml?>\r\n" + kWrappedHead + "</R>\r\n"},
        {"comments and stray text between elements go",
         wrap("<!-- c --> text <RoyalFolder><!-- inner --><ID>f</ID> x </RoyalFolder>"),
         kWrappedHead + "  <RoyalFolder>\n    <ID>f</ID>\n  </RoyalFolder>\n</R>"},
        {"self-closing gets one blank before the slash", wrap("<A><B/><C   /><D x=\"1\"\t/></A>"),
         kWrappedHead + "  <A>\n    <B />\n    <C />\n    <D x=\"1\" />\n  </A>\n</R>"},
        {"blank inside end tags goes", "<R ><RoyalDocument><ID >d</ID ></RoyalDocument\n></R >",
         kWrappedHead + "</R>"},
        {"object without field elements is self-closing", wrap("<A></A><B>only text</B>"),
         kWrappedHead + "  <A />\n  <B />\n</R>"},
        {"attribute text loses spaces and tabs at its ends only",
         wrap("<A \t a=\"1\"  \t><F\u3000b=\"2\" >v</F></A><B\nc=\"3\"\n/>"),
         kWrappedHead + "  <A a=\"1\">\n    <F b=\"2\">v</F>\n  </A>\n  <B \nc=\"3\" />\n</R>"},
        {"no-break space at the ends of attribute text is trimmed", wrap("<A \u00a0a=\"1\"\u00a0/>"),
         kWrappedHead + "  <A a=\"1\" />\n</R>"},
        {"field content stays verbatim", wrap("<A><F>  a &amp;\n b <i>x</i> </F></A>"),
         kWrappedHead + "  <A>\n    <F>  a &amp;\n b <i>x</i> </F>\n  </A>\n</R>"},
        // Written as "<A a/>" the element would read back as self-closing, its fields as objects.
        {"attribute text ending in a slash keeps the blank before the bracket",
         wrap("<A a/ ><F b/ >v</F><G c/ /></A>"),
         kWrappedHead + "  <A a/ >\n    <F b/ >v</F>\n    <G c/ />\n  </A>\n</R>"},
    };
    // Each case is checked twice: the written bytes must equal the expected layout, and parsing
    // them again must give the same objects as parsing the input, so the rewrite never changes
    // what is read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = RtszFile::parse(c.input).serialize();
        expectSameBytes(c.expected, written);
        // What is written reads back as the same pieces.
        EXPECT_TRUE(RtszFile::parse(written).objects == RtszFile::parse(c.input).objects);
    }
}

// Names start with an ASCII letter or underscore and may go on with dots, dashes, digits and
// non-ASCII characters. A field ends at the first end tag of its name, so <F><F>x</F></F> gives
// the field text <F>x and the second end tag is dropped.
TEST(RtszFile, CutsElementsTheWayTheFormatAlwaysWasCut) {
    const struct {
        const char* name;
        std::string body, expected;
    } cases[] = {
        {"an element of the same name inside a field ends at the first end tag",
         "<A><F><F>x</F></F></A>", "A{F=<F>x};"},
        {"a start tag that never closes is skipped, what follows still counts",
         "<Open><A><Lost><F>1</F></A>", "A{F=1};"},
        {"names may hold dots, dashes, digits and letters beyond ASCII", "<My.Obj-1_\u00fc\u0301 /><x9/>",
         "My.Obj-1_\u00fc\u0301;x9;"},
        {"names may not start with a digit or a letter beyond ASCII", "<1x/><\u00dcber/><_u/>", "_u;"},
        {"a slash inside the attribute text of a self-closing element", "<A a=\"x/y\"/>", "A[a=\"x/y\"];"},
        {"self-closing attribute text keeps the first blank only when it is a line break", "<A\n  /><B\t\t/>",
         "A[\n];B;"},
        {"an end tag may have any white space before its bracket", "<A><F>1</F\u3000></A>", "A{F=1};"},
        {"an end tag of a longer name does not close", "<A><F>1</Fx></F></A>", "A{F=1</Fx>};"},
        {"elements below the field level stay inside the field",
         "<A><F><G><H/></G></F><S/></A>", "A{F=<G><H/></G>,S/};"},
        {"a slash before a later bracket is not self-closing", "<A b='/' c><F/></A>", "A[b='/' c]{F/};"},
        {"many start tags that never close, then sound elements", repeated("<a>", 3000) + "<B><F>1</F><G/></B><C/>",
         "B{F=1,G/};C;"},
    };
    // Each body sits after the workspace object inside wrap and describe renders what parse made
    // of it; text below the field level stays in the field's raw text, and unclosed start tags are
    // passed over without losing what follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(RtszFile::parse(wrap(c.body))), c.expected);
    }
}

TEST(RtszFile, FindsTheRootLikeTheFormatsReader) {
    const struct {
        const char* name;
        std::string input, prolog, rootAttrs, trailing;
    } cases[] = {
        {"text before the root is the prolog", "junk <R x=\"1\">\n<RoyalDocument/>\n</R>", "junk ", "x=\"1\"", ""},
        {"a start tag of the root's name inside a comment starts the root", "<!-- <R> -->\n<R><RoyalDocument/></R>",
         "<!-- ", "", ""},
        {"the last end tag of the root's name ends it", "<R><RoyalDocument/><X></R></X></R> \n\t", "", "", " \n\t"},
        {"line breaks in the root's attribute text stay", "<R\n a=\"1\"\t><RoyalDocument/></R>", "", "\n a=\"1\"", ""},
    };
    // The root runs from the first start tag of its name, even one inside a comment, to the last
    // end tag of that name, so the </R> inside X does not end it; text before becomes the prolog,
    // text after the trailing part.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RtszFile f = RtszFile::parse(c.input);
        EXPECT_EQ(f.prolog, c.prolog);
        EXPECT_EQ(f.rootTag, "R");
        EXPECT_EQ(f.rootAttrs, c.rootAttrs);
        EXPECT_EQ(f.trailing, c.trailing);
        EXPECT_EQ(f.objects[0].tag, "RoyalDocument");
    }
}

TEST(RtszFile, RefusesFilesWithoutRootOrWorkspace) {
    const char raw16[] = "<\0R\0>\0<\0R\0o\0y\0a\0l\0D\0o\0c\0u\0m\0e\0n\0t\0/\0>\0<\0/\0R\0>\0";
    // sizeof counts the literal's own terminating zero, so subtracting one drops just that and
    // keeps the embedded zero bytes; with a zero after every character the text is UTF-16, where
    // no root is found.
    const std::string utf16(raw16, sizeof raw16 - 1);
    const struct {
        const char* name;
        std::string input, message;
    } cases[] = {
        {"empty", "", kNoRoot},
        {"white space", " \n\t", kNoRoot},
        {"self-closing root", "<RTSZDocument />", kNoRoot},
        {"root without end tag", "<RTSZDocument><RoyalDocument/>", kNoRoot},
        {"end tag of another name", "<A><RoyalDocument/></B>", kNoRoot},
        {"text after the root", "<A><RoyalDocument/></A> x", kNoRoot},
        {"root name starting with a digit", "<1A><RoyalDocument/></1A>", kNoRoot},
        {"UTF-16", utf16, kNoRoot},
        {"empty root", "<RTSZDocument></RTSZDocument>", kNoWorkspace},
        {"no workspace object", "<RTSZDocument><RoyalFolder><ID>x</ID></RoyalFolder></RTSZDocument>", kNoWorkspace},
        {"workspace only nested", "<RTSZDocument><A><RoyalDocument/></A></RTSZDocument>", kNoWorkspace},
    };
    // Refusal comes as a StoreError whose message tells a missing or unclosed root apart from a
    // root with no direct RoyalDocument child; returning normally counts as a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            RtszFile::parse(c.input);
            ADD_FAILURE() << "parsed";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(RtszFile, LargeMalformedInputIsReadOrRefusedWithoutHanging) {
    // 4 << 20 is 4194304 bytes per case, so a parse whose work grew with the square of the size
    // would not finish in reasonable time.
    constexpr std::size_t kSize = 4 << 20;
    // Appends whole units until at least `bytes` long, so the result may overrun by less than one
    // unit; reserving that extra unit avoids regrowth.
    auto repeat = [](const std::string& unit, std::size_t bytes) {
        std::string s;
        s.reserve(bytes + unit.size());
        while (s.size() < bytes) s += unit;
        return s;
    };
    std::string distinct;
    // Names n0, n1, n2 and so on all differ, so no two unclosed start tags share a name.
    for (std::size_t i = 0; distinct.size() < kSize; ++i) distinct += "<n" + std::to_string(i) + ">";
    const std::string ws = "<R><RoyalDocument><ID>d</ID></RoyalDocument>";
    const struct {
        const char* name;
        std::string input;
        bool parses;
    } cases[] = {
        {"only angle brackets", repeat("<", kSize), false},
        {"root never closed", "<R>" + repeat("<a>x", kSize), false},
        {"start tags that never close", ws + repeat("<a>", kSize) + "</R>", true},
        {"start tags without a bracket", ws + repeat("<a ", kSize) + "</R>", true},
        {"distinct names that never close", ws + distinct + "</R>", true},
        {"deep nesting", ws + repeat("<a>", kSize / 2) + repeat("</a>", kSize / 2) + "</R>", true},
        {"one object full of open fields", ws + "<O>" + repeat("<f>", kSize) + "</O></R>", true},
        {"root candidates without a bracket", repeat("<R ", kSize) + "</R>", false},
        {"root candidates with a late bracket", repeat("<R", kSize) + "></R>", false},
        {"white space before a self-closing end", ws + "<a" + std::string(kSize, ' ') + "/></R>", true},
        {"no workspace in many objects", "<R>" + repeat("<A><F>1</F></A>", kSize) + "</R>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool parsed = false;
        try {
            RtszFile::parse(c.input);
            parsed = true;
        } catch (const StoreError&) {
        }
        // Only the outcome is compared: inputs lacking a closed root or a workspace object must be
        // refused, the rest read; a hang shows as the test not ending.
        EXPECT_EQ(parsed, c.parses);
    }
}

TEST(RtszFile, IllFormedUtf8BecomesReplacementCharacters) {
    // The literal is split because a hex escape takes every following hex digit, so "\xFFb" would
    // be one out-of-range escape; b and c start their own pieces.
    const RtszFile f = RtszFile::parse(wrap("<A><F>a\xFF" "b\xE0\x80" "c\xE2\x82</F><G>\xF0\x9F\x98\x80</G></A>"));
    // Each maximal ill-formed piece becomes one U+FFFD: lone FF gives one, E0 80 gives two because
    // 80 cannot follow E0, and E2 82 cut off by the end tag gives one; the four-byte sequence in G
    // is well formed and stays.
    EXPECT_EQ(f.objects[1].get("F"), "a\uFFFDb\uFFFD\uFFFDc\uFFFD");
    EXPECT_EQ(f.objects[1].get("G"), "\U0001F600");
}

TEST(RtszFile, DecodesEntityReferencesOnce) {
    const struct {
        std::string raw, decoded;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&amp;lt;", "&lt;"},
        {"&#x41;&#66;", "AB"},
        {"&LT;&#X42;&Quot;&apos;&gt;", "<B\"'>"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000; &#1114111;", "&#x110000; \U0010FFFF"},
        {"&nbsp;", "&nbsp;"},
        {"&abcdefghij;", "&abcdefghij;"},
        {"&#x0000041;", "A"},
        {"&#x00000041;", "&#x00000041;"},
        {"a & b", "a & b"},
        {"&amp; and <", "&amp; and <"},
        {"&#; &#x; &#1a; &amp", "&#; &#x; &#1a; &amp"},
        {"&&amp;", "&&"},
        {"&#+65;&#-0;", std::string("A") + '\0'},
    };
    // Decoding is one pass, so &amp;lt; yields &lt;. Entity names and the x match in any case; a
    // reference stays as written when its name is unknown or long, its code point is a surrogate
    // or above 10FFFF, it has more than seven hex digits, or it lacks digits or a semicolon. Text
    // holding a bare < comes back unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(RtszFile::decode(c.raw), c.decoded);
    }
}

TEST(RtszFile, DecodingNeverReadsPastTheEndOfTextThatIsNotUtf8) {
    // The text ends a page that the next, unreadable page follows: a read past it faults.
    const long page = ::sysconf(_SC_PAGESIZE);
    // Two pages are mapped and the second made unreadable, so any read past the last byte of text
    // placed at the first page's end would fault.
    void* map = ::mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(map) + page, static_cast<std::size_t>(page), PROT_NONE), 0);
    // Each string ends inside an entity or a multi-byte sequence, where a decoder looks ahead, and
    // must come back unchanged.
    for (const std::string raw : {"&\xF0", "a&\xE2\x82", "&am\xC3"}) {
        SCOPED_TRACE(raw);
        char* end = static_cast<char*>(map) + page;
        // Copies raw so that its last byte sits at the last readable address.
        std::memcpy(end - raw.size(), raw.data(), raw.size());
        EXPECT_EQ(RtszFile::decode(std::string_view(end - raw.size(), raw.size())), raw);
    }
    ::munmap(map, static_cast<std::size_t>(2 * page));
}

TEST(RtszFile, DetectsTheFormatInTheFirst400Bytes) {
    const struct {
        std::string bytes;
        bool expected;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<RTSZDocument>", true},
        {kBom + "<x><RoyalDocument>", true},
        {"\xFF\xFE<RoyalDocument", true},
        {"<rtszdocument>", false},
        {std::string(393, ' ') + "<RTSZDocument", false},
        {std::string(387, ' ') + "<RTSZDocument", true},
        {"{\"connections\": []}", false},
    };
    // The marker, <RTSZDocument or <RoyalDocument, matched case-sensitively, must lie within the
    // first 400 bytes: 387 spaces plus 13 marker bytes end at byte 400 and match, while 393 push
    // it to 406 and miss.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 30));
        EXPECT_EQ(RtszFile::isRtsz(c.bytes), c.expected);
    }
}

TEST(RtszFile, SetWritesEscapedValuesOnlyWhenTheMeaningChanges) {
    const struct {
        const char* name;
        std::optional<std::string> before;  // raw of field "F"; nullopt: self-closing
        std::string value;
        bool changed;
        std::optional<std::string> after;
    } cases[] = {
        {"markup is escaped", "x", "A & <b>", true, "A &amp; &lt;b&gt;"},
        {"quotes are written as they are", "x", "say \"hi\" 'there'", true, "say \"hi\" 'there'"},
        {"same meaning in another form is kept", "&#65;&amp;B", "A&B", false, "&#65;&amp;B"},
        {"empty makes the field self-closing", "text", "", true, std::nullopt},
        {"text after self-closing", std::nullopt, "text", true, "text"},
        {"empty stays self-closing", std::nullopt, "", false, std::nullopt},
        {"an empty element already means empty", "", "", false, ""},
    };
    // set compares meanings, not bytes: it decodes the old raw text and writes only when the value
    // differs, escaping &, < and > but not quotes. An empty value makes the field self-closing
    // unless it already reads as empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The field under test sits between two others to show set rewrites it in place, keeping
        // its position, attribute text and the field count.
        RObject o{"A", "", {{"E", "", "e"}, {"F", "k=\"1\"", c.before}, {"G", "", "g"}}};
        EXPECT_EQ(o.set("F", c.value), c.changed);
        EXPECT_EQ(o.fields[1].raw, c.after);
        EXPECT_EQ(o.fields[1].attrs, "k=\"1\"");
        EXPECT_EQ(o.fields.size(), 3u);
    }
    // Setting a name the object lacks appends a field at the end, with empty attribute text and
    // the value escaped.
    RObject o{"A", "", {{"E", "", "e"}}};
    EXPECT_TRUE(o.set("New", "1 < 2"));
    ASSERT_EQ(o.fields.size(), 2u);
    EXPECT_EQ(o.fields[1], (RField{"New", "", "1 &lt; 2"}));
}

TEST(RtszFile, StampIsLocalTimeWithMilliseconds) {
    // stamp uses the local zone from TZ; the test saves TZ and restores or unsets it afterwards,
    // calling tzset after each change so the C library rereads the zone.
    const char* saved = std::getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1709622489045));  // 2024-03-05 07:08:09.045 UTC
    const struct {
        const char* zone;
        const char* expected;
    } cases[] = {{"UTC0", "03/05/2024 07:08:09.045"}, {"XYZ-14", "03/05/2024 21:08:09.045"}, {"XYZ8", "03/04/2024 23:08:09.045"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(RtszFile::stamp(when), c.expected);
    }
    if (saved) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(RtszFile, NewFileIsTheSkeletonOfAWorkspace) {
    const RtszFile f = RtszFile::newFile("Team & Co");
    EXPECT_TRUE(f.bom);
    EXPECT_EQ(f.prolog, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    EXPECT_EQ(f.rootTag, "RTSZDocument");
    EXPECT_EQ(f.rootAttrs, "");
    EXPECT_EQ(f.trailing, "");
    // The skeleton is a workspace object, a trash and three folders with one field list, ParentID
    // added on all but the first; the workspace name is stored escaped.
    const struct {
        const char* tag;
        const char* name;
        const char* expanded;
    } expected[] = {{"RoyalDocument", "Team &amp; Co", "True"},
                    {"RoyalTrash", "Trashcan", "False"},
                    {"RoyalFolder", "Connections", "True"},
                    {"RoyalFolder", "Credentials", "False"},
                    {"RoyalFolder", "Tasks", "False"}};
    ASSERT_EQ(f.objects.size(), 5u);
    // The workspace's ID, which every other skeleton object must name as ParentID.
    const std::string docId = f.objects[0].get("ID").value_or("");
    std::set<std::string> ids;
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].tag);
        const RObject& o = f.objects[i];
        EXPECT_EQ(o.tag, expected[i].tag);
        std::vector<std::string> names;
        for (const auto& fl : o.fields) names.push_back(fl.name);
        std::vector<std::string> want{"ID", "Name", "Modified", "Created", "ModifiedBy", "CreatedBy", "PositionNr"};
        if (i > 0) want.push_back("ParentID");
        want.push_back("IsExpanded");
        EXPECT_EQ(names, want);
        EXPECT_EQ(o.fields[1].raw, expected[i].name);
        EXPECT_EQ(o.get("IsExpanded"), expected[i].expanded);
        EXPECT_EQ(o.get("Modified"), o.get("Created"));
        EXPECT_EQ(o.get("CreatedBy"), RtszFile::loginName());
        EXPECT_EQ(o.get("PositionNr"), "0");
        if (i > 0) {
            EXPECT_EQ(o.get("ParentID"), docId);
        }
        const std::string id = o.get("ID").value_or("");
        EXPECT_EQ(id.size(), 36u);
        // IDs are 36 characters without upper-case hex letters; the set then shows all five
        // differ.
        EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 5u);

    const std::string bytes = f.serialize();
    EXPECT_TRUE(bytes.starts_with(kBom + "<?xml"));
    // The skeleton is already in serialize's layout, so parsing and rewriting gives the same
    // bytes.
    expectSameBytes(bytes, RtszFile::parse(bytes).serialize());
    const RtszModel m = f.model();
    EXPECT_EQ(m.docId, docId);
    EXPECT_EQ(m.name, "Team & Co");
    // Three RoyalFolder objects exist, yet the model lists only the one named Connections; the
    // model's name is decoded.
    ASSERT_EQ(m.folders.size(), 1u);
    EXPECT_EQ(m.folders[0].name, "Connections");
    // An empty workspace name falls back to Untitled Document in the model.
    EXPECT_EQ(RtszFile::newFile("").model().name, "Untitled Document");
}

TEST(RtszFile, CloneCopiesAnObjectRightAfterItsSource) {
    const RtszFile original = RtszFile::parse(rtszFixture("plain.rtsz"));
    const struct {
        const char* name;
        std::string source;
        std::vector<std::string> expected;
    } cases[] = {
        {"favorite copy is not a favorite", "0022",
         {"+ RoyalVNCConnection f00d [ID=f00d Name=Lab screen copy ParentID=0003 Modified ModifiedBy URI=192.0.2.10 "
          "VNCPort=5901 CredentialMode=2 CredentialUsername=viewer CredentialId=aa01 Favorite=False Created CreatedBy]"}},
        {"no favorite field, none added", "0021",
         {"+ RoyalRDSConnection f00d [ID=f00d Name=Lab screen copy ParentID=0006 Modified ModifiedBy URI=win.example.test "
          "RDPPort=3390 CredentialFromParent=False CredentialMode=3 CredentialId=0011 CredentialName=Admin "
          "Description=  Caf&#xE9; &#233; &amp;amp; \"quoted\" DesktopWidth=1920 Created CreatedBy]"}},
        {"unknown id changes nothing", "9999", {}},
    };
    // clone inserts a copy after the source with the new ID and name, Modified and Created stamps
    // and the login as author; other fields keep their raw text, references included. Favorite
    // becomes False only where present, and an unknown source changes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps each clone from seeing the previous one.
        RtszFile f = original;
        f.clone(fid(c.source), fid("f00d"), "Lab screen copy");
        EXPECT_EQ(test::objectChanges(original, f), c.expected);
        // Starting at 1 keeps i - 1 valid; the source must sit directly before its clone.
        for (std::size_t i = 1; i < f.objects.size(); ++i)
            if (f.objects[i].get("ID") == fid("f00d")) {
                EXPECT_EQ(f.objects[i - 1].get("ID"), fid(c.source));
                EXPECT_EQ(f.objects[i].get("CreatedBy"), RtszFile::loginName());
            }
    }
}

TEST(RtszFile, RenamingTheWorkspaceTouchesItOnlyWhenTheNameChanges) {
    const RtszFile original = RtszFile::parse(rtszFixture("plain.rtsz"));
    RtszFile f = original;
    // setDocumentName compares with the decoded current name, so an equal name changes nothing; a
    // new name is written escaped and the workspace object, ID 0001, is touched.
    f.setDocumentName("Lab & Office");
    EXPECT_TRUE(test::objectChanges(original, f).empty());
    f.setDocumentName("Lab <2>");
    EXPECT_EQ(test::objectChanges(original, f),
              (std::vector<std::string>{"0001 Name: Lab &amp; Office -> Lab &lt;2&gt;", "0001 touched"}));
}

}  // namespace
}  // namespace brivane
