// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored JSON form: two-space indentation, `"key" : value`, keys sorted by code point,
// UTF-8 unescaped. Only the vault escapes "/" as "\/". Text that is not valid UTF-8 is never
// written: StoreError instead.
#include <nlohmann/json.hpp>
#include <string>

namespace brivane {

enum class SlashStyle { plain, escaped };

std::string writeStoredJson(const nlohmann::json& value, SlashStyle slashes = SlashStyle::plain);

}  // namespace brivane
