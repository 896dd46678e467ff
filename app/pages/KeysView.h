// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SSH keys page: the model's key list as a boxed list, each key with its install target, the
// progress of a running installation, and the header's folder, import and generate actions. It
// keeps only the targets picked (KeysPageLogic); everything else is read from the model, which
// it calls for copying, installing and removing.
#include <gtkmm.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/pages/ClampedColumn.h"
#include "app/pages/PageHeader.h"
#include "app/views/TabView.h"
#include "core/records/Conn.h"
#include "core/records/SshKey.h"
#include "core/util/ScopedConnection.h"
#include "sessions/keys/KeysPageLogic.h"

namespace brivane {

class AppModel;
class FilePanelsPort;

class KeysView : public Gtk::Box, public TabView {
public:
    KeysView(AppModel& model, FilePanelsPort& panels);
    ~KeysView() override;

    Gtk::Widget& widget() override { return *this; }

private:
    // The widgets of one key's row.
    struct Row {
        SshKey key;
        Gtk::DropDown* target = nullptr;
        Gtk::Button* install = nullptr;
    };

    void refreshKeys();
    void refreshTargets();
    void refreshInstalling();
    GtkWidget* makeRow(const SshKey& key);
    void openFolder();
    void chooseImport();
    // Imports the file chosen in the open panel (absent: cancelled).
    void finishImport(const std::optional<std::filesystem::path>& chosen);
    void install(const SshKey& key);

    AppModel& model_;
    FilePanelsPort& panels_;
    KeysPageLogic logic_;
    // The SSH connections every row offers, after "Choose…".
    std::vector<Conn> targets_;
    Glib::RefPtr<Gtk::StringList> targetNames_ = Gtk::StringList::create({});
    std::vector<Row> rows_;
    bool syncing_ = false;

    ClampedColumn column_;
    PageHeader header_;
    Gtk::Button openFolder_{"Open ~/.ssh"};
    Gtk::Button import_{"Import…"};
    Gtk::Button generate_{"Generate key…"};
    Gtk::Box progress_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Spinner spinner_;
    Gtk::Label progressText_;
    Gtk::Label empty_;
    Gtk::ListBox list_;
    ScopedConnection onModelChanged_;
    // The chooser may answer after the page has gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brivane
