// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A drop-down over a list of choices, read and set by tag. Long labels are ellipsized on the
// button and shown whole in the popup. Only the user's picks are signalled.
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/editors/Choice.h"

namespace brivane {

class ChoiceDropDown : public Gtk::DropDown {
public:
    ChoiceDropDown();

    // Replaces the entries; the selection becomes `selected` (the first entry when none has it).
    void setChoices(std::vector<Choice> choices, const std::string& selected);
    void select(const std::string& tag);
    std::string selectedTag() const;
    const std::vector<Choice>& choices() const { return choices_; }

    sigc::signal<void(const std::string&)>& signalChosen() { return chosen_; }

private:
    std::vector<Choice> choices_;
    Glib::RefPtr<Gtk::StringList> labels_;
    bool updating_ = false;
    sigc::signal<void(const std::string&)> chosen_;
};

}  // namespace brivane
