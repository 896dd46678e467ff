// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the connection and credential editors share: the header, a scrolling form of sections
// ending in Notes and the validation message, and the footer whose default button Return
// presses. An editor fills the sections and redraws itself in sync().
#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/editors/EditorFooter.h"
#include "app/editors/EditorHeader.h"
#include "app/editors/FormSection.h"

namespace brivane {

class EditorFrame : public Gtk::Box {
protected:
    explicit EditorFrame(const char* name);

    void addSection(Gtk::Widget& section) { sections_.append(section); }
    // The multi-line Notes section, last of the form.
    void addNotes(const std::string& text, std::function<void(const std::string&)> changed);
    // The footer's buttons in order; Return presses the last one.
    void addButtons(std::initializer_list<Gtk::Button*> buttons);
    void showError(const std::optional<std::string>& error);
    // The field that has the keyboard once the editor first shows, so typing starts there.
    void setFirstField(Gtk::Widget& field);

    Glib::RefPtr<Gtk::SizeGroup> labels_ = Gtk::SizeGroup::create(Gtk::SizeGroup::Mode::HORIZONTAL);
    EditorHeader header_;
    bool syncing_ = false;

private:
    Gtk::ScrolledWindow scroller_;
    Gtk::Box form_{Gtk::Orientation::VERTICAL, 18};
    Gtk::Box sections_{Gtk::Orientation::VERTICAL, 18};
    FormSection notes_{labels_, "Notes"};
    Gtk::ScrolledWindow notesScroller_;
    Gtk::TextView notesView_;
    Gtk::Label error_;
    EditorFooter footer_;
    Gtk::Button* default_ = nullptr;
    sigc::connection firstShown_;
};

}  // namespace brivane
