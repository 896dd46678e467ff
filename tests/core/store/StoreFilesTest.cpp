// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/records/StoreError.h"
#include "core/store/Store.h"
#include "support/TempDir.h"
#include "support/WriteFailure.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Returns only the permission and special bits. A failing stat is reported through EXPECT but does
// not stop the test.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

class UmaskGuard {
public:
    // umask returns the mask it replaces, and the destructor puts that mask back.
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }

private:
    mode_t old_;
};

// The mode must come out exact whatever the umask is: for example umask 077 with mode 0644 still
// gives 0644. to_string prints decimal, so the trace shows 0644 as 420.
TEST(StoreWriteAtomic, CreatesMissingFoldersAndGivesTheExactModeWhateverTheUmask) {
    TempDir dir;
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        UmaskGuard guard(mask);
        for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
            SCOPED_TRACE("umask " + std::to_string(mask) + " mode " + std::to_string(mode));
            // Each file sits three folders deep, so each write must create any folders that are
            // missing.
            fs::path dest = dir / ("a/b/c/file-" + std::to_string(mask) + "-" + std::to_string(mode));
            Store::writeAtomic("hello", dest, mode);
            EXPECT_EQ(readFile(dest), "hello");
            EXPECT_EQ(modeOf(dest), mode);
        }
    }
}

TEST(StoreWriteAtomic, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    fs::path dest = dir / "data.json";
    writeFile(dest, "old");
    Store::writeAtomic("new content", dest, 0600);
    EXPECT_EQ(readFile(dest), "new content");
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    // Only the destination is left. No temporary file stays next to it.
    EXPECT_EQ(names, std::vector<std::string>{"data.json"});
}

TEST(StoreWriteAtomic, FailedWriteLeavesTheOldFileAsItWas) {
    TempDir dir;
    fs::path dest = dir / "data.json";
    writeFile(dest, "precious");

    {
        // The write fails halfway.
        test::WriteFailure fullDisk(1024);
        // The 64 KiB payload is far larger than the 1024 bytes the WriteFailure allows.
        EXPECT_THROW(Store::writeAtomic(std::string(64 * 1024, 'x'), dest, 0600), StoreError);
    }

    EXPECT_EQ(readFile(dest), "precious");
    // Both the "..data.json" and ".data.json" temporary names are checked, so no temporary file of
    // the failed write remains under either spelling.
    EXPECT_FALSE(fs::exists(dir / ("..data.json." + std::to_string(::getpid()) + ".tmp")));
    EXPECT_FALSE(fs::exists(dir / (".data.json." + std::to_string(::getpid()) + ".tmp")));
}

TEST(StoreWriteAtomic, SymbolicLinkAtTheDestinationKeepsPointingAtTheReplacedFile) {
    TempDir dir;
    fs::create_directories(dir / "real");
    writeFile(dir / "real/workspace.brivane", "old");
    fs::create_symlink("real/workspace.brivane", dir / "link.brivane");

    // The write goes through the link to its target, and the link itself stays a link.
    Store::writeAtomic("new", dir / "link.brivane", 0600);
    EXPECT_TRUE(fs::is_symlink(dir / "link.brivane"));
    EXPECT_EQ(readFile(dir / "real/workspace.brivane"), "new");
}

TEST(StoreWriteAtomic, PlantedLinkAtTheTemporaryNameIsNeverWrittenThrough) {
    TempDir dir;
    writeFile(dir / "victim", "untouched");
    // A link already sits at the temporary name and points at an unrelated file. writeAtomic must
    // still produce data.json without writing through that link.
    fs::create_symlink(dir / "victim", dir / (".data.json." + std::to_string(::getpid()) + ".tmp"));
    Store::writeAtomic("state", dir / "data.json", 0600);
    EXPECT_EQ(readFile(dir / "victim"), "untouched");
    EXPECT_EQ(readFile(dir / "data.json"), "state");
}

TEST(StoreReadJSON, ReadsObjectsAndRefusesEverythingElseWithAMessage) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        const char* error;  // nullptr: reads
    };
    // Invalid text, bare values and an empty file all share this message. A JSON array has its own
    // message, which names the file.
    const char* parseError = "The data couldn't be read because it isn't in the correct format.";
    const Case cases[] = {
        {"object", R"({"a":1})", nullptr},
        {"array", "[1,2]", "case.json is not valid JSON."},
        {"invalid text", "{nope", parseError},
        {"bare number", "42", parseError},
        {"bare string", "\"x\"", parseError},
        {"empty file", "", parseError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "case.json", c.text);
        if (!c.error) {
            EXPECT_EQ(Store::readJSON(dir / "case.json")["a"], 1);
            continue;
        }
        try {
            Store::readJSON(dir / "case.json");
            ADD_FAILURE() << "no error";
        } catch (const StoreError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // A missing file throws too.
    EXPECT_THROW(Store::readJSON(dir / "missing.json"), StoreError);
}

TEST(StoreMtime, AbsentForAMissingFileAndFollowsRewrites) {
    TempDir dir;
    // A missing file gives an empty optional rather than an error.
    EXPECT_FALSE(Store::mtime(dir / "missing").has_value());
    writeFile(dir / "f", "1");
    auto first = Store::mtime(dir / "f");
    ASSERT_TRUE(first.has_value());
    // UTIME_OMIT leaves the access time alone and sets only the modification time, with
    // nanoseconds that must survive into the returned time point.
    struct timespec later[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), later, 0), 0);
    auto second = Store::mtime(dir / "f");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(second->time_since_epoch()).count(),
              1700000000LL * 1000000000LL + 123456789LL);
}

}  // namespace
}  // namespace brivane
