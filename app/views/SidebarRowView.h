// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widget of one sidebar row, recycled by the list for whatever entry it is bound to: the
// Quick Connect button, a section heading, or a row with its indent, disclosure chevron, symbol,
// name and small controls (format badge, lock, favourite star, disconnect button, count). Rows
// drag their id as text and take drops of ids.
//
// A row starts with the symbol and the name only; every other part is made the first time an
// entry needs it and kept, hidden, for the entries the row shows later. Help texts are asked
// for when the pointer rests on a part, never set ahead. Drawing an entry touches only what
// differs from the entry drawn before.
#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>

#include "app/views/SidebarEntry.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class SidebarRowView : public Gtk::Box {
public:
    // What the row's own controls and drops ask for; the sidebar answers them.
    struct Handlers {
        std::function<void()> quickConnect;
        std::function<void(const std::string& id)> disclosure;  // the chevron
        std::function<void(const std::string& id)> lock;        // a locked workspace's lock
        std::function<void(const std::string& id)> eject;       // a connection's disconnect button
        std::function<void(const SidebarItem& target, const std::string& text)> drop;
    };

    explicit SidebarRowView(const Handlers& handlers);
    ~SidebarRowView() override;

    void bind(const Glib::RefPtr<SidebarEntry>& entry);
    void unbind();
    const Glib::RefPtr<SidebarEntry>& entry() const { return entry_; }

private:
    // The small controls after the name, in the order they stand.
    enum Extra { badge, lock, star, eject, count, extraCount };

    void draw();
    void drawTreeRow(const SidebarItem& item);
    void setTargeted(bool targeted);
    Gtk::Button& quick();
    Gtk::Label& heading();
    Gtk::Button& disclosure();
    Gtk::Widget& extra(Extra which);
    void showExtra(Extra which, bool shown);
    // The help text of a part, read from the bound entry when the pointer rests on it.
    void helpFrom(Gtk::Widget& part, std::function<std::string(const SidebarItem&)> text);

    const Handlers& handlers_;
    Glib::RefPtr<SidebarEntry> entry_;
    std::unique_ptr<Gtk::Button> quick_;
    std::unique_ptr<Gtk::Label> heading_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 2};
    std::unique_ptr<Gtk::Button> disclosure_;
    Gtk::Image icon_;
    // Sized by its font, not by its text: a rebound row's new name is drawn, never measured.
    Gtk::Inscription name_;
    std::array<std::unique_ptr<Gtk::Widget>, extraCount> extras_;
    std::string symbol_;  // what `icon_` shows
    bool locked_ = false;  // which lock symbol `extras_[lock]` shows
    Glib::RefPtr<Gtk::DragSource> dragSource_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;
    ScopedConnection onChanged_;
};

}  // namespace brivane
