// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/HomePath.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

// Key files are written under $HOME; the paths the editors store must name the same folder even
// after HOME changed, which GLib's home (kept from the first call) would not.
TEST(HomePath, FollowsHomeAsItIsNow) {
    const char* before = std::getenv("HOME");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    (void)g_get_home_dir();
    struct Case {
        const char* home;
        std::string folder;
    };
    for (const Case& c : {Case{"/tmp/brivane-home-a", "/tmp/brivane-home-a"}, Case{"/tmp/brivane-home-b/", "/tmp/brivane-home-b"}}) {
        SCOPED_TRACE(c.home);
        setenv("HOME", c.home, 1);
        EXPECT_EQ(homeFolder(), c.home);
        EXPECT_EQ(expandHome("~/.ssh/id"), c.folder + "/.ssh/id");
        EXPECT_EQ(abbreviateHome(c.folder + "/x"), "~/x");
    }
    setenv("HOME", "", 1);
    EXPECT_EQ(homeFolder(), g_get_home_dir());
    if (saved) setenv("HOME", saved->c_str(), 1); else unsetenv("HOME");
}

}  // namespace
}  // namespace brivane
