// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "sidebar" action group behind the sidebar's menus. Node actions take the node's id as
// their target, "copy-credential" a credential id and a workspace id. Actions whose model
// command is not there stay disabled, so their menu items are insensitive.
#include <giomm/simpleactiongroup.h>
#include <gtkmm/widget.h>

#include "app/views/ModelCommands.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class AppModel;

class SidebarActions {
public:
    // `owner` gives the clipboard for Copy Username.
    SidebarActions(AppModel& model, const ModelCommands& commands, Gtk::Widget& owner);

    const Glib::RefPtr<Gio::SimpleActionGroup>& group() const { return group_; }

private:
    using NodeHandler = std::function<void(const Node&)>;
    // An action taking a node id; `enabled` false leaves it insensitive.
    void addNodeAction(const char* name, NodeHandler handler, bool enabled = true);
    void addTextAction(const char* name, std::function<void(const std::string&)> handler, bool enabled);
    void addPlainAction(const char* name, std::function<void()> handler, bool enabled);

    AppModel& model_;
    const ModelCommands& commands_;
    Gtk::Widget& owner_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
    Glib::RefPtr<Gio::SimpleAction> showFavorites_;
    ScopedConnection onModel_;
};

}  // namespace brivane
