// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/HomePath.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace brivane {
namespace {

TEST(HomePath, ExpandsOnlyTheUsersOwnTilde) {
    const std::string home = g_get_home_dir();
    EXPECT_EQ(expandHome("~/"), home + "/");
    EXPECT_EQ(expandHome("~/.ssh/id_ed25519"), home + "/.ssh/id_ed25519");
    // Another user's home is never looked up, and a "~" elsewhere is a plain character.
    for (const char* kept : {"~bob/x", "~root", "~~/x", " ~/id", "/keys/~/id", ""}) EXPECT_EQ(expandHome(kept), kept);
}

TEST(HomePath, AbbreviatesTheHomeFolderOnlyAtAPathBoundary) {
    const std::string home = g_get_home_dir();
    ASSERT_NE(home, "/");
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {home, "~"},
        {home + "/.ssh/id_rsa", "~/.ssh/id_rsa"},
        {home + "-other/id", home + "-other/id"},
        {"/etc/ssh/key", "/etc/ssh/key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(abbreviateHome(c.input), c.expected);
        EXPECT_EQ(expandHome(abbreviateHome(c.input)), c.input);
    }
}

}  // namespace
}  // namespace brivane
