// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "sidebar" action group behind the sidebar's menus: each acts on the node its menu was
// opened for, named by its id as the action's target ("copy-credential" takes a credential id and
// a workspace id), through the model's commands.
#include <giomm/simpleactiongroup.h>
#include <gtkmm/widget.h>

#include <functional>

#include "core/model/Node.h"

namespace brivane {

class AppModel;

class SidebarActions {
public:
    // `owner` gives the clipboard for Copy Username.
    SidebarActions(AppModel& model, Gtk::Widget& owner);

    const Glib::RefPtr<Gio::SimpleActionGroup>& group() const { return group_; }

private:
    void addNodeAction(const char* name, std::function<void(const Node&)> handler);
    void addTextAction(const char* name, std::function<void(const std::string&)> handler);

    AppModel& model_;
    Gtk::Widget& owner_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
};

}  // namespace brivane
