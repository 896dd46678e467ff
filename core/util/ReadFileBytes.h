// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole content of a file; throws StoreError with a sentence that names the file and says
// why it could not be read.
#include <filesystem>
#include <optional>
#include <string>

namespace brivane {
std::string readFileBytes(const std::filesystem::path& path);
// The same where only whether it could be read matters: none instead of the sentence.
std::optional<std::string> readFileBytesIfAny(const std::filesystem::path& path);
}
