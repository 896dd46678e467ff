// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header of a full-page tab: a title and a line of explanation, with the page's actions at
// the end.
#include <gtkmm.h>

#include <string>

namespace brivane {

class PageHeader : public Gtk::Box {
public:
    PageHeader(const std::string& title, const std::string& subtitle);
    void addAction(Gtk::Widget& action);

private:
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Box actions_{Gtk::Orientation::HORIZONTAL, 8};
};

}  // namespace brivane
