// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored "appearance": follow the system, or always light, or always dark.
#include <string>

namespace brivane {

class Settings;

enum class AppearanceMode { system, light, dark };

namespace appearance {

inline constexpr const char* kKey = "appearance";

// The stored text read as light or dark; anything else, or nothing, is system.
AppearanceMode current(const Settings& settings);
std::string storedName(AppearanceMode mode);
void store(Settings& settings, AppearanceMode mode);

}  // namespace appearance
}  // namespace brivane
