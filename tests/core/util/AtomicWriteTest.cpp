// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/AtomicWrite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/EndedProcess.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::endedProcess;
using test::readFile;
using test::TempDir;
using test::writeFile;

// writeAtomic removes a leftover only when its name is exactly ".<target>.<pid>.tmp", the pid
// belongs to an ended process and the entry is not a directory. Other suffixes, a pid that is not
// a number, a missing leading dot, another target name and a running process's file all stay.
TEST(AtomicWrite, LeftoversOfEndedProcessesGoAtTheNextSaveOfThatFile) {
    TempDir dir;
    const std::string dead = std::to_string(endedProcess());
    const std::string deadToo = std::to_string(endedProcess());
    const std::string deadThree = std::to_string(endedProcess());
    // The parent of the test process is running during the test, so its pid stands for a live
    // writer.
    const std::string alive = std::to_string(::getppid());
    // The symlink case points at this file, which must still read "untouched" after the save.
    writeFile(dir / "victim", "untouched");
    enum Kind { file, link, folder };
    struct Case {
        std::string name;
        Kind kind;
        bool kept;
    };
    const Case cases[] = {
        {".data.json." + dead + ".tmp", file, false},
        {".data.json." + deadToo + ".tmp", link, false},  // the link goes, never what it points to
        {".data.json." + alive + ".tmp", file, true},   // another running writer's
        {".data.json." + dead + ".tmp.bak", file, true},
        {".data.json.12ab.tmp", file, true},
        {"data.json." + dead + ".tmp", file, true},
        {".other.json." + dead + ".tmp", file, true},
        {".data.json." + deadThree + ".tmp", folder, true},
    };
    for (const auto& c : cases) {
        if (c.kind == file) writeFile(dir / c.name, "partial workspace");
        if (c.kind == link) fs::create_symlink(dir / "victim", dir / c.name);
        if (c.kind == folder) fs::create_directory(dir / c.name);
    }

    // Saving data.json cleans up only leftovers named for data.json.
    writeAtomic("saved", dir / "data.json", 0600);

    EXPECT_EQ(readFile(dir / "data.json"), "saved");
    EXPECT_EQ(readFile(dir / "victim"), "untouched");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status checks the link itself, so a removed link counts as gone even though its
        // target still exists.
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), c.kept);
    }
}

}  // namespace
}  // namespace brivane
