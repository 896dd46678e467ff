// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header of a full-page tab: a title and a dimmed line of text at the start, the page's
// actions at the end, 20 pixels of room on every side.
#include <gtkmm.h>

#include <string>

namespace brivane {

class PageHeader : public Gtk::Box {
public:
    PageHeader(const std::string& title, const std::string& subtitle);

    // Appends one of the page's actions after those already there.
    void addAction(Gtk::Widget& action);

private:
    Gtk::Box text_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Box actions_{Gtk::Orientation::HORIZONTAL, 8};
};

}  // namespace brivane
