// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private-key picker: the keys of ~/.ssh (and the current key, wherever it is) in a
// drop-down, and "Browse…" for a key elsewhere.
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FileChoosers.h"
#include "app/editors/ChoiceDropDown.h"
#include "core/records/SshKey.h"

namespace brivane {

class KeyPicker : public Gtk::Box {
public:
    KeyPicker();
    void set(const std::vector<SshKey>& keys, const std::optional<std::string>& keyPath);
    // The user chose a key (absent: "Choose a key…").
    sigc::signal<void(const std::optional<std::string>&)>& signalChanged() { return changed_; }

private:
    void browse();

    ChoiceDropDown choices_;
    Gtk::Button browse_{"Browse\u2026"};
    // Shared with the open chooser's answer, which may come after this picker is gone.
    std::shared_ptr<FileChoosers> choosers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<SshKey> keys_;
    sigc::signal<void(const std::optional<std::string>&)> changed_;
};

}  // namespace brivane
