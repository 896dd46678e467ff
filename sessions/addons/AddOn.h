// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The add-ons: outside tools some connections lean on, installed with Homebrew. `all()` is the
// fixed table, in the order of the Plugins page; `detect` finds a tool whoever installed it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

class Homebrew;

struct AddOn {
    std::string id;
    std::string name;
    std::string symbol;
    std::string about;
    std::string usedFor;
    // The Homebrew formula; absent when the tool has no Linux build.
    std::optional<std::string> formula;
    // Said on the row instead of an install, when there is no formula.
    std::string unavailable;
    // Where the tool is on this computer, or nothing; looked up afresh at every call.
    std::function<std::optional<std::string>(const Homebrew&)> detect;

    static const std::vector<AddOn>& all();
    static const AddOn* find(std::string_view id);

    // The first executable file of "<prefix>/bin/<name>", "/usr/local/bin/<name>", "/usr/bin/<name>".
    static std::optional<std::string> tool(const Homebrew& homebrew, const std::string& name);
    // An application: the path of its desktop entry "<name in lower case>.desktop" (Flatpak's
    // exports included), else its executable of that name found as a tool.
    static std::optional<std::string> app(const Homebrew& homebrew, const std::string& name);
};

}  // namespace brivane
