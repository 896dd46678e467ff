// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every menu command as one Gio action of one group, enabled as the model's state allows and
// kept current from its change signal. The window inserts actions() under kPrefix ("cmd") and
// registers shortcuts() with the application; menus, the sidebar's and tab strip's context
// menus and the window activate the actions by name.
//
// Targets are strings. "workspace" means a workspace id, where "" stands for the selected
// workspace. The selection-based actions take no target: a context menu selects its row first.
//
//   action               target        shortcut                           enabled
//   lock                 -             Ctrl+Shift+Alt+L                   always; the menu title is
//                                                                         lockTitle(lock.locked())
//   plugins              -             -                                  always
//   ssh-keys             -             Ctrl+Shift+Alt+K                   always
//   new-workspace        -             Ctrl+Shift+N                       always
//   open-workspace       -             Ctrl+Shift+O                       always
//   open-recent          path          -                                  always
//   clear-recent         -             -                                  recent paths exist
//   import-connections   workspace     -                                  always
//   close-workspace      workspace     Ctrl+Shift+Alt+W                   always
//   close-tab            -             Ctrl+Shift+W                       always (editor first)
//   save-workspace       workspace     Ctrl+Shift+S                       always
//   save-workspace-as    workspace     Ctrl+Shift+Alt+S                   always
//   workspace-password   workspace     -                                  always
//   unlock-workspace     workspace id  -                                  always
//   new-connection       rdp|vnc|ssh|sftp  -                              always
//   new-folder           -             Ctrl+Shift+Alt+N                   always
//   new-credential       workspace     -                                  always
//   new-ssh-key          -             -                                  always
//   quick-connect        -             Ctrl+Shift+L                       always
//   show-favorites       state: bool   -                                  always; state follows the model
//   connect              -             Ctrl+Shift+Return                  a connection is selected
//   disconnect           -             Ctrl+Shift+Alt+D                   ... and it is connected
//   open-file-transfer   -             -                                  ... and it is an ssh one
//   edit                 -             Ctrl+Shift+E                       always (connections, credentials)
//   duplicate            -             Ctrl+Shift+D                       a connection is selected
//   toggle-favorite      -             -                                  a connection is selected
//   delete               -             -                                  always (asks first)
//   next-tab             -             Ctrl+Page Down, Ctrl+Tab           always
//   previous-tab         -             Ctrl+Page Up, Ctrl+Shift+Tab       always
//   split-right          tab id or ""  Ctrl+Shift+\                       at least two tabs
//   close-split          -             Ctrl+Shift+Alt+\                   a split shows
//   overview             -             Ctrl+Shift+Alt+O                   always
//   help                 -             F1                                 always
//   copy-diagnostics     -             -                                  always
//   open-ssh-folder      -             -                                  always
//   check-for-updates    -             -                                  always; a manual update check
//
// A favourites row ("fav:" + id) counts as its connection. Main thread only; the model and the
// lock outlive this object, and the actions do nothing once it is gone.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <giomm/simpleactiongroup.h>

#include "core/model/AppModel.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class MenuCommands {
public:
    static constexpr const char* kPrefix = "cmd";

    // Accelerators in GTK's notation for one detailed action name (with its target, when the
    // action takes one), without the prefix.
    struct Shortcut {
        std::string action;
        std::vector<std::string> accels;
    };
    static const std::vector<Shortcut>& shortcuts();
    // The lock item's title.
    static std::string lockTitle(bool locked);

    // `openUri` hands a location to the desktop (the ~/.ssh folder); by default the desktop's
    // handler for it, its result unchecked.
    MenuCommands(AppModel& model, AppLock& lock, std::function<void(const std::string& uri)> openUri = {});
    ~MenuCommands();
    MenuCommands(const MenuCommands&) = delete;
    MenuCommands& operator=(const MenuCommands&) = delete;

    const Glib::RefPtr<Gio::SimpleActionGroup>& actions() const { return actions_; }
    // What "Check for Updates…" starts (the updater lives above the model); unset, nothing.
    void setCheckForUpdates(std::function<void()> check) { checkForUpdates_ = std::move(check); }

private:
    using Handler = std::function<void()>;
    using TargetHandler = std::function<void(const std::string& target)>;

    Glib::RefPtr<Gio::SimpleAction> add(const std::string& name, Handler handler);
    Glib::RefPtr<Gio::SimpleAction> addWithTarget(const std::string& name, TargetHandler handler);
    // The workspace a target names; "" (or an id not open) gives none.
    std::optional<Doc> workspace(const std::string& id) const;
    std::optional<Conn> selectedConn() const;
    void update();

    AppModel& model_;
    AppLock& lock_;
    std::function<void(const std::string&)> openUri_;
    std::function<void()> checkForUpdates_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> clearRecent_, connect_, disconnect_, openFiles_, duplicate_, favorite_,
        splitRight_, closeSplit_, showFavorites_;
    std::vector<ScopedConnection> handlers_;
    ScopedConnection onChanged_;
};

}  // namespace brivane
