// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widget of one sidebar row, recycled by the list for whatever entry it is bound to: the
// Quick Connect button, a section heading, or a row with its indent, disclosure chevron, symbol,
// name and small controls (format badge, lock, favourite star, disconnect button, count). Rows
// drag their id as text and take drops of ids.
#include <gtkmm.h>

#include <functional>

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

    void bind(const Glib::RefPtr<SidebarEntry>& entry);
    void unbind();
    const Glib::RefPtr<SidebarEntry>& entry() const { return entry_; }

private:
    void draw();
    void setTargeted(bool targeted);

    const Handlers& handlers_;
    Glib::RefPtr<SidebarEntry> entry_;
    Gtk::Button quick_;
    Gtk::Box quickContent_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Image quickIcon_;
    Gtk::Label quickLabel_{"Quick Connect"};
    Gtk::Label quickShortcut_{"Ctrl+L"};
    Gtk::Label heading_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 2};
    Gtk::Box indent_;
    Gtk::Button disclosure_;
    Gtk::Box placeholder_;
    Gtk::Box label_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image icon_;
    Gtk::Label name_;
    Gtk::Label badge_{"RTSZ"};
    Gtk::Button lock_;
    Gtk::Image star_;
    Gtk::Button eject_;
    Gtk::Label count_;
    Glib::RefPtr<Gtk::DragSource> dragSource_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;
    ScopedConnection onChanged_;
};

}  // namespace brivane
