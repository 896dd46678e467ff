// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A segmented choice: linked toggle buttons of which exactly one is down.
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/editors/Choice.h"

namespace brivane {

class SegmentedControl : public Gtk::Box {
public:
    explicit SegmentedControl(std::vector<Choice> choices);
    void select(const std::string& tag);
    // Only the user's picks.
    sigc::signal<void(const std::string&)>& signalChosen() { return chosen_; }

private:
    std::vector<Choice> choices_;
    std::vector<std::unique_ptr<Gtk::ToggleButton>> buttons_;
    bool updating_ = false;
    sigc::signal<void(const std::string&)> chosen_;
};

}  // namespace brivane
