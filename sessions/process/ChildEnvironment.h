// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A child's environment from a list of "NAME=value" entries: each entry is cut at its first "=",
// one with an empty name or an empty value is left out, and a later entry replaces an earlier
// one of the same name.
#include <map>
#include <string>
#include <vector>

namespace brivane {

inline std::vector<std::string> childEnvironment(const std::vector<std::string>& entries) {
    std::map<std::string, std::string> variables;
    for (const std::string& entry : entries) {
        auto equals = entry.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == entry.size()) continue;
        variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    std::vector<std::string> list;
    list.reserve(variables.size());
    for (const auto& [name, value] : variables) list.push_back(name + "=" + value);
    return list;
}

}  // namespace brivane
