// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private-key picker's entries and selection. The selection is always the full path, so a
// key path stored as "~/.ssh/id_ed25519" selects that key's entry, and choosing an entry stores
// the full path, never the "~" form.
#include <optional>
#include <string>
#include <vector>

#include "app/editors/Choice.h"
#include "core/records/SshKey.h"

namespace brivane {

class KeyChoices {
public:
    // "Choose a key…" (empty tag), one entry per key of the user's ~/.ssh, then the current path
    // when it is none of those (a key chosen with "Browse…"), shown with "~" for the home folder.
    static std::vector<Choice> entries(const std::vector<SshKey>& keys, const std::optional<std::string>& keyPath);
    // The key path with a leading "~" expanded; empty when there is none.
    static std::string selection(const std::optional<std::string>& keyPath);
    // The full path of a file of the user's ~/.ssh.
    static std::string sshFile(const std::string& name);
};

}  // namespace brivane
