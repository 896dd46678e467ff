// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the application's data files are: installed under <prefix>/share/brivane beside the
// <prefix>/bin that holds the running executable, else in the source tree it was built from.
#include <filesystem>
#include <string>
#include <vector>

namespace brivane {

class Resources {
public:
    // The places a data file may be, in the order to try them; none of them need exist.
    static std::vector<std::filesystem::path> candidates(const std::string& name);
    // The same for an executable at `executable` built from a tree whose data folder is `sourceData`.
    static std::vector<std::filesystem::path> candidates(const std::string& name,
                                                         const std::filesystem::path& executable,
                                                         const std::filesystem::path& sourceData);
};

}  // namespace brivane
