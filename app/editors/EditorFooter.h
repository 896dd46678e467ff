// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The button row at the foot of an editor, under a separator: the buttons sit at the end.
#include <gtkmm.h>

namespace brivane {

class EditorFooter : public Gtk::Box {
public:
    EditorFooter();
    void add(Gtk::Button& button);

private:
    Gtk::Separator separator_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
};

}  // namespace brivane
