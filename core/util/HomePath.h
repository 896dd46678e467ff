// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's home folder in paths as people type them: "~" and "~/…" stand for it. Other users'
// homes ("~bob/x") are not looked up: such a path stays exactly as written.
#include <string>

namespace brivane {

// The home folder: $HOME when set, else the account's. Read each time, never cached, so every
// part of the program (and a test that moves HOME) agrees on it.
std::string homeFolder();
// "~" and "~/…" with the home folder written out; every other path unchanged.
std::string expandHome(const std::string& path);
// The reverse for display: the home folder, or a path inside it, with "~" in its place.
std::string abbreviateHome(const std::string& path);

}  // namespace brivane
