// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's support folder: `$BRIVANE_HOME` when set (even empty), else
// `$XDG_DATA_HOME/Brivane`. Fixed at first use for the whole process; nothing is created here.
#include <filesystem>

namespace brivane {

std::filesystem::path supportDir();
// Decides the folder before its first use (the self-test and tests point it at scratch folders).
void setSupportDir(const std::filesystem::path& folder);

}  // namespace brivane
