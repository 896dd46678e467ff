// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/UpdateBannerLogic.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

using Content = UpdateBannerLogic::Content;
using Primary = UpdateBannerLogic::Primary;
using State = Updater::State;

// Content is compared as a whole; an empty Content is expected for idle, checking and a dismissed
// banner, so nothing is shown for them whatever the state carries.
TEST(UpdateBannerLogic, EachStateShowsItsTextAndTheActionsThatFit) {
    struct Case {
        const char* name;
        State state;
        bool hidden;
        Content content;
    };
    const std::vector<Case> cases{
        {"idle", State::idle(), false, {}},
        {"checking: the pane shows it", State::checking(), false, {}},
        {"dismissed", State::available("1.5"), true, {}},
        {"available", State::available("1.5"), false,
         {true, false, "Brivane 1.5 is available.", false, true, Primary::download, "Download", "Later"}},
        {"downloading: no way to dismiss", State::downloading("1.5"), false, {true, true, "Downloading Brivane 1.5…", false, false, Primary::none, "", ""}},
        {"ready", State::ready("1.5", "/d/Brivane-1.5.tar.gz"), false,
         {true, false, "Brivane 1.5 is ready to install.", false, true, Primary::install, "Restart to Update", "Later"}},
        {"installing", State::installing("1.5"), false, {true, true, "Installing Brivane 1.5…", false, false, Primary::none, "", ""}},
        {"failed", State::failed("Couldn't check for updates: <b>no</b>"), false,
         {true, false, "Couldn't check for updates: <b>no</b>", true, false, Primary::none, "", "OK"}},
        {"up to date", State::upToDate(), false, {true, false, "Brivane 1.4.9 is the latest version.", false, false, Primary::none, "", "OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running version "1.4.9" appears only in the up-to-date text; every other state takes
        // its version from the state itself.
        EXPECT_EQ(UpdateBannerLogic::content(c.state, c.hidden, "1.4.9"), c.content);
    }
}

// notesText only replaces an empty string with the fallback sentence; any other text is returned
// unchanged.
TEST(UpdateBannerLogic, EmptyNotesSaySo) {
    EXPECT_EQ(UpdateBannerLogic::notesText(""), "No release notes.");
    EXPECT_EQ(UpdateBannerLogic::notesText("Faster."), "Faster.");
}

}  // namespace
}  // namespace brivane
