// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Credentials page (a tab): the library's credentials in a table with what each logs in with
// and what is saved, with Import…, New Credential…, Copy to, Edit and Delete. A row drags its
// credential's id as text; a double-click opens it in the credential editor.
#include <gtkmm.h>

#include <vector>

#include "app/pages/CredentialsPageLogic.h"
#include "app/pages/PageHeader.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class AppModel;

class CredentialsPage : public Gtk::Box {
public:
    explicit CredentialsPage(AppModel& model);
    ~CredentialsPage() override;

private:
    using CellBinder = std::function<void(Gtk::Box& cell, const Cred& cred)>;

    // An expanding column shares the room left by the others, which keep the width of their cells.
    void addColumn(const std::string& title, CellBinder bind, bool expand);
    void refresh();
    const Cred* find(const std::string& id) const;
    // The menu of one credential: "Copy to Workspace", "Edit…", "Delete…".
    Glib::RefPtr<Gio::Menu> contextMenu(const Cred& cred) const;
    Glib::RefPtr<Gio::Menu> copyMenu(const Cred& cred) const;
    void showContextMenu(Gtk::Widget& cell, const std::string& id, double x, double y);

    CredentialsPageLogic logic_;
    std::vector<Cred> creds_;
    std::vector<Doc> workspaces_;
    PageHeader header_;
    Gtk::Button import_{"Import\u2026"};
    Gtk::Button new_{"New Credential\u2026"};
    Gtk::Label empty_;
    Gtk::ScrolledWindow scroller_;
    Glib::RefPtr<Gio::ListStore<Glib::Object>> items_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    Gtk::ColumnView table_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::PopoverMenu menu_;
    ScopedConnection onModelChanged_;
};

}  // namespace brivane
