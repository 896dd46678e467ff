// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file-transfer view's own state and decisions: its three dialogs (rename, new folder,
// delete), what the footer's buttons say and whether the copy button works, and what a routed
// key does. Each dialog is open exactly while its value is set; signalChanged() fires whenever
// one of them opens or closes, and the view shows or drops its dialog then.
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <vector>

#include "app/sessions/files/FileTransferKeys.h"
#include "sessions/sftp/FileTransferModel.h"

namespace brivane {

class FileTransferViewLogic {
public:
    using Side = FileTransferModel::Side;
    struct Renaming {
        Side side;
        FileItem item;
    };
    struct Deleting {
        Side side;
        std::vector<FileItem> items;
    };

    explicit FileTransferViewLogic(FileTransferModel& files) : files_(files) {}

    const std::optional<Renaming>& renaming() const { return renaming_; }
    const std::optional<Side>& newFolderSide() const { return newFolderSide_; }
    const std::optional<Deleting>& deleting() const { return deleting_; }
    bool dialogOpen() const { return renaming_ || newFolderSide_ || deleting_; }
    // The name typed in the rename and new-folder dialogs; refilled when one of them opens.
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

    // F2: the focused pane's first selected item, in listing order; nothing when none is.
    void startRename();
    // F7: "New Folder" in the focused pane.
    void openNewFolder();
    // F8, Ctrl+BackSpace, Delete: the focused pane's selection; nothing when it is empty.
    void startDelete();
    // Tab, "Switch": the other pane is focused.
    void switchPane();
    // F5 and its button.
    void copySelection() { files_.copySelection(); }

    // The dialogs' buttons. Each closes its dialog; an empty name does nothing else.
    void rename();
    void create();
    void confirmDelete();
    // Cancel, Escape or closing the dialog.
    void dismiss();

    // The delete dialog's texts, for what is pending.
    std::string deleteTitle() const;
    std::string deleteButton() const;
    std::string deleteMessage() const;

    // The model's Replace-or-Skip question, worded as GNOME Files words it.
    std::string questionTitle() const;
    std::string questionMessage() const;

    // The F5 button: "← Download" from the remote pane, else "Upload →"; it works only while
    // connected and no job runs (the key does not look).
    std::string copyLabel() const;
    bool copyEnabled() const;

    // Carries out a key's action; false when the key is to pass on.
    bool perform(FileTransferKeys::Action action);
    FileTransferKeys::Context keyContext(bool active, bool editingText) const;

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    FileTransferModel& files_;
    std::optional<Renaming> renaming_;
    std::optional<Side> newFolderSide_;
    std::optional<Deleting> deleting_;
    std::string text_;
    sigc::signal<void()> changed_;
};

}  // namespace brivane
