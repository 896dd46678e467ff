// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file's modification time at nanosecond resolution; absent when it cannot be read.
#include <chrono>
#include <filesystem>
#include <optional>

namespace brivane {

std::optional<std::chrono::system_clock::time_point> fileMtime(const std::filesystem::path& path);

}  // namespace brivane
