// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One section of a form: an optional heading over a boxed list whose rows put a label beside a
// control. The labels of every section of a form share one width, so the controls line up.
#include <gtkmm.h>

#include <string>

namespace brivane {

class FormSection : public Gtk::Box {
public:
    // Wrapped texts ask for no more than this width, so that a form stays as narrow as its fields.
    static constexpr int kWrapChars = 36;
    struct Row {
        Gtk::ListBoxRow* row = nullptr;
        Gtk::Label* label = nullptr;
    };

    FormSection(const Glib::RefPtr<Gtk::SizeGroup>& labels, const std::string& title = {});

    // A row of the label and the control; `name` names the control for tests and tools.
    Row add(const std::string& label, Gtk::Widget& control, const char* name);
    // A row whose control sits at the end (a switch, a short value).
    Row addTrailing(const std::string& label, Gtk::Widget& control, const char* name);
    // A row with the label above a control that needs the whole width.
    Row addStacked(const std::string& label, Gtk::Widget& control, const char* name);
    // A row of the control alone, across the list.
    Gtk::ListBoxRow& addWide(Gtk::Widget& control, const char* name);
    // A small dimmed line inside the list.
    Gtk::ListBoxRow& addNote(Gtk::Label& note, const char* name);

private:
    enum class Layout { beside, trailing, above };
    Row labelled(const std::string& label, Gtk::Widget& control, const char* name, Layout layout);
    Gtk::ListBoxRow& appendRow(Gtk::Widget& content);

    Glib::RefPtr<Gtk::SizeGroup> labels_;
    Gtk::Label title_;
    Gtk::ListBox list_;
};

}  // namespace brivane
