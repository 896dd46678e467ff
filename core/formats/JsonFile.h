// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The state files' JSON reader: the top-level object of a file, or StoreError with the message
// the user sees for an unreadable file, invalid JSON, or an array at the top level.
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brivane {

nlohmann::json readJsonFile(const std::filesystem::path& path);
// The same for text already read; `fileName` goes into the message.
nlohmann::json jsonObjectFromText(std::string_view text, const std::string& fileName);

}  // namespace brivane
