// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/HomePath.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace brivane {
namespace {

TEST(HomePath, ExpandsOnlyTheUsersOwnTilde) {
    const std::string home = g_get_home_dir();
    struct Case {
        const char* input;
        std::string expected;
    };
    const Case cases[] = {
        {"~", home},
        {"~/", home + "/"},
        {"~/.ssh/id_ed25519", home + "/.ssh/id_ed25519"},
        {"~bob/x", "~bob/x"},
        {"~root", "~root"},
        {"/keys/~/id", "/keys/~/id"},
        {" ~/id", " ~/id"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(expandHome(c.input), c.expected);
    }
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
