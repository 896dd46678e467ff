// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder under the system temporary folder, removed with everything in it when destroyed.
#include <filesystem>
#include <string>

namespace brivane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Runs a shell command and returns its exit status (-1 when it could not run).
int runCommand(const std::string& command);

}  // namespace brivane::test
