// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One side of a file-transfer tab: a header with the side's symbol and title (underlined while
// it is the focused side), a toolbar with parent, refresh, home and an editable path, a sortable
// table of the folder's entries with folders on top, and a status line that counts the entries
// or shows the pane's error. Rows drag to the other pane and to other applications; drops
// upload or download. Keeps no file state: it shows the model's pane and calls the model.
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/sessions/files/FileRow.h"
#include "app/sessions/files/FileRowOrder.h"
#include "core/util/ScopedConnection.h"
#include "sessions/sftp/FileTransferModel.h"

namespace brivane {

class FilePaneView : public Gtk::Box {
public:
    using Side = FileTransferModel::Side;

    // `symbol` is a symbol name of the design ("laptopcomputer").
    FilePaneView(FileTransferModel& files, Side side, const std::string& title, const std::string& symbol);
    ~FilePaneView() override;

    // The table, for the view's own tests and its focus.
    Gtk::ColumnView& table() { return table_; }

private:
    Glib::RefPtr<Gtk::ColumnViewColumn> addColumn(const char* title, FileColumn column);
    Glib::RefPtr<Gtk::SignalListItemFactory> cellFactory(FileColumn column);
    void decorateCell(Gtk::Widget& cell, Gtk::ListItem* listItem);
    static void bindCell(FileColumn column, Gtk::Widget& cell, const FileItem& item);

    // Reads the model's pane again; `rows` when its listing or what is shown may have changed.
    void sync(bool rows);
    void syncRows();
    void syncSelectionToTable();
    void takeSelectionFromTable();
    const FileRow* rowAt(guint position) const;

    void activate(guint position);
    void showMenu(const std::string& rowPath, Gtk::Widget& cell, double x, double y);
    Glib::RefPtr<Gdk::ContentProvider> dragContent(const std::string& rowPath);
    bool acceptDrop(const Glib::RefPtr<Gdk::Drop>& drop);
    bool drop(const Glib::ValueBase& value);
    void setDropTargeted(bool targeted);

    FileTransferModel& files_;
    const Side side_;

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image symbol_;
    Gtk::Label title_;
    Gtk::Box focusBar_;
    Gtk::Box toolbar_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Button up_;
    Gtk::Button refresh_;
    Gtk::Button home_;
    Gtk::Entry pathField_;
    Gtk::Overlay tableArea_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ColumnView table_;
    Gtk::Box dropOutline_;
    Gtk::Label status_;
    Gtk::PopoverMenu menu_;

    Glib::RefPtr<Gio::ListStore<FileRow>> rows_;
    Glib::RefPtr<Gtk::SortListModel> sorted_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;

    std::vector<FileItem> shownRows_;      // what the table holds, in listing order
    std::string shownPath_;                // the pane's path the field was last filled with
    std::set<std::string> seenSelection_;  // the model's selection as last seen
    std::set<std::string> menuPaths_;      // the rows the open context menu is about
    std::optional<std::string> note_;      // a desktop failure, shown until the pane changes
    bool syncing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ScopedConnection onChanged_;
};

}  // namespace brivane
