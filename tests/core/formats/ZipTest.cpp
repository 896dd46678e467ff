// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/Zip.h"

#include "core/records/StoreError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

namespace brivane {
namespace {

using test::runCommand;
using test::TempDir;
using test::writeFile;

// These are the exact sentences extract reports; expectExtractError compares them character for
// character.
const std::string kNotValid = "The file isn't a valid workspace file.";
const std::string kDamaged = "The workspace file is damaged.";
const std::string kUnsupported = "The workspace file uses an unsupported compression.";

// Reads a little-endian 16-bit value at `at` without a bounds check, so at + 1 must lie inside
// `b`.
std::uint32_t get16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// The low half comes first, as in every zip header field.
std::uint32_t get32(const std::string& b, std::size_t at) {
    return get16(b, at) | get16(b, at + 2) << 16;
}

// Overwrites two existing bytes in place, low byte first; `b` must already be long enough.
void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The upper half is written two bytes further on, matching get32.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Bytes of address space this process maps now.
rlim_t addressSpaceInUse() {
    // Reads the status file word by word. After the "VmSize:" key it takes the number and stops;
    // after any other word it skips the rest of that line. If the key never appears the result
    // stays 0.
    std::ifstream status("/proc/self/status");
    std::string key;
    rlim_t kib = 0;
    while (status >> key) {
        if (key == "VmSize:" && status >> kib) break;
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    // The kernel reports VmSize in kibibytes, so for example 51200 becomes 52428800 bytes.
    return kib * 1024;
}

// Offset of the first central header, read from the end record (our archives carry no comment).
std::size_t centralOffset(const std::string& zip) { return get32(zip, zip.size() - 22 + 16); }

std::string randomBytes(std::size_t n, unsigned seed) {
    // A fixed seed gives the same bytes on every run, so failures can be repeated.
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    // Only the low byte of each 32-bit draw is kept.
    for (char& c : out) c = static_cast<char>(rng() & 0xFF);
    return out;
}

std::string allByteValues() {
    std::string out;
    // Every byte value from 0 to 255 appears exactly once, in order, including NUL.
    for (int i = 0; i < 256; ++i) out += static_cast<char>(i);
    return out;
}

// The text is wrapped as is with no escaping, so it must not itself contain a single quote.
std::string shellQuote(const std::string& s) { return "'" + s + "'"; }

// Expects extract to throw StoreError with exactly `message`.
void expectExtractError(const std::string& zip, const std::string& message) {
    // Reaching ADD_FAILURE means extract returned normally. An exception of any other type escapes
    // and fails the test on its own.
    try {
        Zip::extract(zip);
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const StoreError& e) {
        EXPECT_EQ(e.message(), message);
    }
}

// A mix that exercises both methods, an empty entry and a non-ASCII name.
std::vector<Zip::Entry> sampleEntries() {
    // 200 lines built from only seven distinct texts deflate well, while the random tail of the
    // binary entry does not.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i % 7) + " of a very repetitive file\n";
    // The non-ASCII name is split into two literals so the hex escape \xA9 ends before the
    // following "e".
    return {
        {"mimetype", "application/x-brivane-workspace", false},
        {"connections.json", text, true},
        {"bin/all-bytes", allByteValues() + randomBytes(3000, 1), true},
        {"empty", "", true},
        {"donn\xC3\xA9" "es/\xE2\x82\xAC.txt", "euro", false},
    };
}

// Checks an archive with Python's zipfile: integrity, contents and the attributes we promise.
const char* const kPythonCheck = R"(
import sys, zipfile
archive, manifest = sys.argv[1], sys.argv[2]
names = open(manifest, 'rb').read().decode('utf-8').split('\n')
with zipfile.ZipFile(archive) as z:
    assert z.testzip() is None
    infos = z.infolist()
    assert [i.filename for i in infos] == names, [i.filename for i in infos]
    for index, info in enumerate(infos):
        assert z.read(info) == open(manifest + '.' + str(index), 'rb').read(), info.filename
        assert info.flag_bits & 0x800 and info.create_system == 3, info.filename
        assert info.external_attr >> 16 == 0o100600, oct(info.external_attr)
)";

TEST(Zip, ArchivesPassUnzipAndPythonZipfile) {
    // Each entry's data goes to manifest.N and the names, joined by line feeds, go to manifest.
    // The script can then check order, names and bytes. It also checks the UTF-8 name flag 0x800,
    // Unix as creator system 3 and mode 0100600.
    TempDir dir;
    auto entries = sampleEntries();
    std::string manifest;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // No separator comes before the first name, so splitting on '\n' gives back exactly the
        // entry names.
        manifest += (i ? "\n" : "") + entries[i].name;
        writeFile(dir / ("manifest." + std::to_string(i)), entries[i].data);
    }
    writeFile(dir / "manifest", manifest);
    writeFile(dir / "check.py", kPythonCheck);
    writeFile(dir / "out.zip", Zip::archive(entries));

    std::string zip = shellQuote((dir / "out.zip").string());
    // unzip -t tests every entry's CRC. Both it and the script must exit 0.
    EXPECT_EQ(runCommand("unzip -tq " + zip + " >/dev/null"), 0);
    EXPECT_EQ(runCommand("python3 " + shellQuote((dir / "check.py").string()) + " " + zip + " " +
                         shellQuote((dir / "manifest").string())),
              0);
}

// Method 8 is deflate and 0 is stored. "xq", random bytes and empty data stay stored even though
// compression was asked for.
TEST(Zip, DeflatesOnlyWhenAskedAndWhenItIsShorter) {
    const std::string compressible(5000, 'a');
    struct Case {
        const char* name;
        std::string data;
        bool compress;
        std::uint32_t method;
    };
    const Case cases[] = {
        {"compressible, compress", compressible, true, 8},
        {"compressible, no compress", compressible, false, 0},
        {"short incompressible", "xq", true, 0},
        {"random", randomBytes(2000, 7), true, 0},
        {"empty", "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case holds one entry, so the local header starts at offset 0. Offset 8 holds the
        // method, 18 the compressed size and 22 the uncompressed size.
        std::string zip = Zip::archive({{"f", c.data, c.compress}});
        std::size_t central = centralOffset(zip);
        EXPECT_EQ(get16(zip, 8), c.method);
        // In the central header the method sits at offset 10. It must agree with the local header.
        EXPECT_EQ(get16(zip, central + 10), c.method);
        EXPECT_EQ(get32(zip, 22), c.data.size());
        if (c.method == 0) {
            EXPECT_EQ(get32(zip, 18), c.data.size());
        } else {
            // A deflated entry must be strictly shorter than its data, or it would have been
            // stored.
            EXPECT_LT(get32(zip, 18), c.data.size());
        }
        // Whatever the method, extract must return the bytes unchanged.
        EXPECT_EQ(Zip::extract(zip).at("f"), c.data);
    }
}

TEST(Zip, StoredMimetypeFirstPutsItsTextAtOffset38AndStampsTheCallTime) {
    // The two time readings bracket the call, so the stamp must equal the DOS form of one of them
    // even if the second ticks over meanwhile.
    std::time_t before = std::time(nullptr);
    std::string zip = Zip::archive({{"mimetype", "application/x-brivane-workspace", false},
                                    {"big", std::string(4000, 'z'), true}});
    std::time_t after = std::time(nullptr);

    EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
    // The local header is 30 bytes, so the name starts at 30. The stored 31-byte text follows the
    // 8-byte name at 38, which shows no extra field comes between them.
    EXPECT_EQ(zip.substr(30, 8), "mimetype");
    EXPECT_EQ(zip.substr(38, 31), "application/x-brivane-workspace");

    // Local header offsets 10 and 12 hold the DOS time and date.
    std::pair<std::uint16_t, std::uint16_t> stamp{get16(zip, 10), get16(zip, 12)};
    EXPECT_TRUE(stamp == Zip::dosDateTime(before) || stamp == Zip::dosDateTime(after));
    std::size_t central = centralOffset(zip);
    // The central header repeats the stamp at offsets 12 and 14.
    EXPECT_EQ(get16(zip, central + 12), stamp.first);
    EXPECT_EQ(get16(zip, central + 14), stamp.second);
}

// Writes an archive with Python: out, method, comment length, then name=file pairs.
const char* const kPythonWrite = R"(
import sys, zipfile
out, method, comment = sys.argv[1], sys.argv[2], int(sys.argv[3])
compression = zipfile.ZIP_DEFLATED if method == 'deflated' else zipfile.ZIP_STORED
with zipfile.ZipFile(out, 'w', compression=compression) as z:
    for pair in sys.argv[4:]:
        name, path = pair.split('=', 1)
        z.writestr(name, open(path, 'rb').read())
    z.comment = b'c' * comment
)";

TEST(Zip, ExtractsArchivesWrittenByPython) {
    TempDir dir;
    writeFile(dir / "write.py", kPythonWrite);
    // The map is ordered, so the files in0 to in3 follow the names' sorted order. Extract must
    // return exactly this map.
    const std::map<std::string, std::string> contents = {
        {"a.txt", "hello from python\n"},
        {"dir/repeat.txt", std::string(10000, 'r') + "end"},
        {"dir/binary", allByteValues() + randomBytes(500, 3)},
        {"zero", ""},
    };
    std::string pairs;
    int index = 0;
    for (const auto& [name, data] : contents) {
        auto path = dir / ("in" + std::to_string(index++));
        writeFile(path, data);
        // Each name=path pair is quoted as one shell argument, and the script splits it at the
        // first '='.
        pairs += " " + shellQuote(name + "=" + path.string());
    }

    struct Case {
        const char* method;
        int comment;
    };
    // 65535 is the largest comment length the end record's 16-bit field allows, so extract must
    // find the end record that far before the last byte.
    for (const Case& c : {Case{"stored", 0}, Case{"deflated", 0}, Case{"deflated", 100}, Case{"stored", 65535}}) {
        SCOPED_TRACE(std::string(c.method) + " comment " + std::to_string(c.comment));
        auto out = dir / "py.zip";
        ASSERT_EQ(runCommand("python3 " + shellQuote((dir / "write.py").string()) + " " + shellQuote(out.string()) +
                             " " + c.method + " " + std::to_string(c.comment) + pairs),
                  0);
        EXPECT_EQ(Zip::extract(test::readFile(out)), contents);
    }
}

TEST(Zip, EmptyArchiveExtractsToNothing) {
    std::string zip = Zip::archive({});
    // With no entries the archive consists only of the 22-byte end record.
    EXPECT_EQ(zip.size(), 22u);
    EXPECT_TRUE(Zip::extract(zip).empty());
}

TEST(Zip, RejectsDamagedArchivesWithTheRightSentence) {
    // Entry 0 is stored, entry 1 deflated.
    const std::string stored = "stored payload, checked by CRC";
    // Each case below damages a copy of this archive, and extract must answer with the given
    // sentence.
    const std::string good = Zip::archive({{"s.txt", stored, false}, {"d.txt", std::string(3000, 'd'), true}});
    const std::size_t central0 = centralOffset(good);
    // The first central header is 46 bytes plus the 5-byte name "s.txt". The signature check below
    // confirms nothing else follows it.
    const std::size_t central1 = central0 + 46 + 5;
    // 0x02014B50 is the central header signature "PK\1\2" read little-endian.
    ASSERT_EQ(get32(good, central1), 0x02014B50u);
    // Central offset 24 is the uncompressed size, so deflatedSize holds the deflated entry's 3000.
    const std::uint32_t deflatedSize = get32(good, central1 + 24);

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string message;
    };
    // Central offsets used below: 20 is the compressed size, 24 the uncompressed size, 28 the name
    // length and 42 the local header offset. 30 + 5 + 3 is the fourth payload byte of the stored
    // entry, and end record offset 10 is the total entry count.
    const std::vector<Case> cases = {
        {"local header offset beyond the end", [&](std::string& z) { put32(z, central0 + 42, z.size() + 10); },
         kDamaged},
        {"front cut off", [](std::string& z) { z.erase(0, 10); }, kDamaged},
        {"central signature", [&](std::string& z) { z[central0] ^= 0x20; }, kDamaged},
        {"second central signature", [&](std::string& z) { z[central1 + 1] ^= 0x20; }, kDamaged},
        {"local signature", [](std::string& z) { z[3] = 9; }, kDamaged},
        {"stored payload byte flipped", [](std::string& z) { z[30 + 5 + 3] ^= 0x01; }, kDamaged},
        {"stored sizes disagree", [&](std::string& z) { put32(z, central0 + 24, stored.size() - 1); }, kDamaged},
        {"deflated stream longer than declared",
         [&](std::string& z) { put32(z, central1 + 24, deflatedSize - 1); }, kDamaged},
        {"deflated stream shorter than declared",
         [&](std::string& z) { put32(z, central1 + 24, deflatedSize + 1); }, kDamaged},
        {"payload past the end", [&](std::string& z) { put32(z, central1 + 20, z.size()); }, kDamaged},
        {"name past the end", [&](std::string& z) { put16(z, central1 + 28, 0xFFFF); }, kDamaged},
        {"declared size above the cap",
         [&](std::string& z) { put32(z, central1 + 24, Zip::kMaxUncompressed + 1); }, kDamaged},
        {"more entries than headers", [](std::string& z) { put16(z, z.size() - 22 + 10, 3); }, kDamaged},
        {"method 12", [&](std::string& z) { put16(z, central1 + 10, 12); }, kUnsupported},
        {"shorter than an end record", [](std::string& z) { z = z.substr(z.size() - 21); }, kNotValid},
        {"end record signature gone", [](std::string& z) { z[z.size() - 22] = 'X'; }, kNotValid},
    };
    // Every case starts from a fresh copy of the good archive, so only one fault is present at a
    // time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string zip = good;
        c.damage(zip);
        expectExtractError(zip, c.message);
    }
}

// Valid archives that would inflate past the cap, one entry alone and two together.
const char* const kPythonBombs = R"(
import sys, zipfile
def write(path, sizes):
    with zipfile.ZipFile(path, 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for index, mib in enumerate(sizes):
            with z.open('zeros%d' % index, 'w') as f:
                chunk = bytes(1 << 20)
                for _ in range(mib):
                    f.write(chunk)
write(sys.argv[1], [257])
write(sys.argv[2], [129, 129])
)";

// one.zip holds a single entry of 257 MiB of zeros, and two.zip holds two entries of 129 MiB each.
// Both must be refused as damaged.
TEST(Zip, RefusesArchivesThatInflatePastTheCap) {
    TempDir dir;
    writeFile(dir / "bombs.py", kPythonBombs);
    ASSERT_EQ(runCommand("python3 " + shellQuote((dir / "bombs.py").string()) + " " +
                         shellQuote((dir / "one.zip").string()) + " " + shellQuote((dir / "two.zip").string())),
              0);
    for (const char* name : {"one.zip", "two.zip"}) {
        SCOPED_TRACE(name);
        expectExtractError(test::readFile(dir / name), kDamaged);
    }
}

// Both the local and the central header are rewritten to claim 200 MiB, while the stream still
// inflates to 4096 bytes.
TEST(Zip, MemoryIsSpentAsDataInflatesNotAsTheHeaderClaims) {
    // A few hundred bytes whose entry claims 200 MiB: refused as damaged while the process may not
    // grow by even 64 MiB.
    std::string zip = Zip::archive({{"document.json", std::string(4096, 'x'), true}});
    const std::uint32_t claimed = 200u << 20;
    put32(zip, 22, claimed);
    put32(zip, centralOffset(zip) + 24, claimed);
    // The archive stays under 300 bytes, so the claim is far larger than anything the data could
    // hold.
    ASSERT_LT(zip.size(), 300u);
    // EXPECT_EXIT runs the block in a child process, so the lowered address-space limit never
    // reaches the other tests. The limit is the current size plus 64 MiB, so reserving the claimed
    // 200 MiB up front would fail.
    EXPECT_EXIT(
        {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = addressSpaceInUse() + (64u << 20);
            ::setrlimit(RLIMIT_AS, &limit);
            try {
                Zip::extract(zip);
            } catch (const StoreError& e) {
                // _Exit skips destructors and exit handlers. Codes 1, 2 and 3 tell a wrong
                // sentence, a foreign exception and no exception apart from success.
                std::_Exit(e.message() == kDamaged ? 0 : 1);
            } catch (...) {
                std::_Exit(2);
            }
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Zip, LaterEntryWithTheSameNameWins) {
    // "a" appears twice, first stored and then deflated. The map must hold the later data,
    // "second", and keep "b" as is.
    auto files = Zip::extract(Zip::archive({{"a", "first", false}, {"b", "other", false}, {"a", "second", true}}));
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"a", "second"}, {"b", "other"}}));
}

// Names go into the archive raw, and extract replaces bad bytes with U+FFFD (EF BF BD).
TEST(Zip, ReplacesInvalidUtf8InNamesWithReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string raw;
        std::string expected;
    };
    // A truncated but well-started sequence such as E2 82 becomes one U+FFFD. Bytes that can never
    // start a valid sequence each get their own: C0 AF gives two, ED A0 80 three and F4 90 80 80
    // four.
    const Case cases[] = {
        {"valid multibyte kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"stray byte", "a\xFF" "b", "a" + fffd + "b"},
        {"lone continuations each", "\x80\x80", fffd + fffd},
        {"truncated sequence is one", "x\xE2\x82y", "x" + fffd + "y"},
        {"truncated at the end", "x\xF0\x9F\x98", "x" + fffd},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = Zip::extract(Zip::archive({{c.raw, "data", false}}));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->first, c.expected);
    }
}

TEST(Zip, ExtractReturnsWhatArchiveWasGiven) {
    auto entries = sampleEntries();
    // The 1 MiB random entry is well beyond the sample sizes.
    entries.push_back({"large-random", randomBytes(1 << 20, 11), true});
    // The explicit lengths 10 and 5 keep the embedded NUL bytes in the name and data.
    entries.push_back({std::string("nul\0inside", 10), std::string("a\0b\0c", 5), true});
    std::map<std::string, std::string> expected;
    for (const auto& e : entries) expected[e.name] = e.data;
    EXPECT_EQ(Zip::extract(Zip::archive(entries)), expected);
}

TEST(Zip, EverySingleFlippedByteEitherExtractsOrThrowsStoreError) {
    // The third entry is empty and stored, so the flips also reach the headers of an entry with no
    // payload.
    const std::string good = Zip::archive({{"mimetype", "application/x-test", false},
                                           {"packed", std::string(600, 'p') + "tail", true},
                                           {"empty", "", false}});
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Each byte is tried with its lowest bit flipped and with all bits flipped, two variants
        // per position.
        for (unsigned char mask : {0x01, 0xFF}) {
            std::string zip = good;
            zip[i] = static_cast<char>(zip[i] ^ mask);
            try {
                Zip::extract(zip);
            } catch (const StoreError&) {
            } catch (const std::exception& e) {
                // Success and StoreError are both acceptable. Any other std::exception is reported
                // with the byte index that caused it.
                ADD_FAILURE() << "byte " << i << ": " << e.what();
            }
        }
    }
}

TEST(Zip, RefusesWhatWouldNeedZip64) {
    // 65536 entries overflow the 16-bit entry count, so archive must throw instead of writing a
    // zip64 record.
    std::vector<Zip::Entry> many(65536, Zip::Entry{"x", "", false});
    EXPECT_THROW(Zip::archive(many), StoreError);
    many.resize(65535);
    // Each local record is 30 + 1 bytes and each central record 46 + 1, because every entry is
    // named "x" with no data. The end record therefore starts after both runs, and its count at
    // offset 10 must read 65535.
    EXPECT_EQ(get16(Zip::archive(many), 65535 * (30 + 1) + 65535 * (46 + 1) + 10), 65535u);
    // The 16-bit name length field limits names the same way: 65536 bytes throws and 65535 is
    // accepted.
    EXPECT_THROW(Zip::archive({{std::string(65536, 'n'), "", false}}), StoreError);
    EXPECT_NO_THROW(Zip::archive({{std::string(65535, 'n'), "", false}}));
}

TEST(Zip, InflateAcceptsOnlyAStreamEndingAtTheGivenSize) {
    const std::string text = "abcabcabcabcabcabcabcabcabcabcabc, and then some more abcabc";
    const std::string packed = *Zip::deflate(text);
    // The size passed in must match the inflated length exactly; one byte more or less gives
    // nullopt.
    EXPECT_EQ(Zip::inflate(packed, text.size()), text);
    EXPECT_EQ(Zip::inflate(packed, text.size() - 1), std::nullopt);
    EXPECT_EQ(Zip::inflate(packed, text.size() + 1), std::nullopt);
    // Dropping the last two bytes leaves the stream without its end, so it also gives nullopt.
    EXPECT_EQ(Zip::inflate(packed.substr(0, packed.size() - 2), text.size()), std::nullopt);
    EXPECT_EQ(Zip::inflate("not deflate at all", 10), std::nullopt);
    // With an expected size of 0, the input is never decoded and an empty string comes back.
    EXPECT_EQ(Zip::inflate("garbage is never decoded", 0), std::string());
    // deflate has no output for empty input, and archive stores empty entries accordingly.
    EXPECT_EQ(Zip::deflate(""), std::nullopt);
    EXPECT_EQ(Zip::crc32("123456789"), 0xCBF43926u);  // the standard check value
}

// The time packs hour << 11, minute << 5 and seconds / 2, and the date packs day, month << 5 and
// (year - 1980) << 9. For the leap day, 31 s becomes 15 and 2024 becomes 44.
TEST(Zip, DosDateTimeUsesLocalTimeAndClampsToTheFieldRange) {
    struct Case {
        const char* name;
        int year, month, day, hour, minute, second;
        std::uint16_t time, date;
    };
    const Case cases[] = {
        {"leap day", 2024, 2, 29, 13, 45, 31, 13 * 2048 + 45 * 32 + 15, 29 + 2 * 32 + 44 * 512},
        {"first DOS year", 1980, 1, 1, 0, 0, 0, 0, 1 + 1 * 32},
        {"before 1980 keeps the rest", 1975, 6, 1, 12, 0, 4, 12 * 2048 + 2, 1 + 6 * 32},
        {"last DOS year", 2107, 12, 31, 23, 59, 59, 23 * 2048 + 59 * 32 + 29, 31 + 12 * 32 + 127 * 512},
        {"after 2107", 2150, 3, 4, 5, 6, 7, 23 * 2048 + 59 * 32 + 29, 31 + 12 * 32 + 127 * 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::tm tm{};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        tm.tm_hour = c.hour;
        tm.tm_min = c.minute;
        tm.tm_sec = c.second;
        // tm_isdst = -1 lets mktime decide daylight saving from local rules, so the local fields
        // come back unchanged.
        tm.tm_isdst = -1;
        auto [time, date] = Zip::dosDateTime(std::mktime(&tm));
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(date, c.date);
    }
}

}  // namespace
}  // namespace brivane
