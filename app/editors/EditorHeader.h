// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The row at the top of an editor: the record's symbol in the accent colour, its title and an
// optional subtitle, over a separator.
#include <gtkmm.h>

#include <optional>
#include <string>

namespace brivane {

class EditorHeader : public Gtk::Box {
public:
    EditorHeader();
    void set(const std::string& symbol, const std::string& title, const std::optional<std::string>& subtitle);

private:
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Image symbol_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 1};
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Separator separator_;
};

}  // namespace brivane
