// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private-key picker: the keys of ~/.ssh (and the current key, wherever it is) in a
// drop-down, and "Browse…" for a key elsewhere.
#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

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
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    std::vector<SshKey> keys_;
    sigc::signal<void(const std::optional<std::string>&)> changed_;
};

}  // namespace brivane
