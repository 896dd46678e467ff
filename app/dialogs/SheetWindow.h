// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sheet: a modal window on its parent without a title bar, holding a centred column (a symbol,
// a heading, a line of text, then the sheet's own rows) above a row with Cancel at the start and
// the default button at the end. Escape and closing the window both mean Cancel.
#include <gtkmm.h>

#include <string>

namespace brivane {

class SheetWindow : public Gtk::Window {
protected:
    SheetWindow(Gtk::Window* parent, const Glib::ustring& title, const std::string& iconName, const char* cssClass);

    // Cancel, Escape and closing the window.
    virtual void cancel() = 0;
    // Appends one of the sheet's own rows to the column, above the buttons.
    void addRow(Gtk::Widget& row);
    // A wrapped, centred line of text.
    static void centreText(Gtk::Label& label);
    // A third button at the start of the button row, before Cancel and the default button.
    void setLeadingButton(Gtk::Button& button);

    Gtk::Image icon_;
    Gtk::Label heading_;
    Gtk::Label body_;
    Gtk::Button cancel_{"Cancel"};
    Gtk::Button default_;

private:
    Gtk::WindowHandle handle_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Widget* lastRow_ = nullptr;
};

}  // namespace brivane
