// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one main window: the header bar with the primary menu, the toast overlay, the session area
// with the locked pane over it, and the unlock sheet while the lock asks to be unlocked.
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/views/LockedPane.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class AppLock;
class UnlockSheet;

class MainWindow : public Gtk::ApplicationWindow {
public:
    explicit MainWindow(AppLock& lock);
    ~MainWindow() override;

    // One toast at a time; a new one replaces what is shown.
    void showToast(const std::string& text);
    // Whether a session tab is in front (not an application page, not Quick Connect): the
    // locked pane covers it while the lock is closed.
    void setSessionTabInFront(bool inFront);
    // The window's content below the header bar, under the locked pane.
    void setContent(Gtk::Widget& content);

    // Fired once, after the window's first frame was painted.
    sigc::signal<void()>& signalFirstFrame() { return firstFrame_; }

private:
    void syncLock();

    AppLock& lock_;
    Gtk::HeaderBar header_;
    Gtk::MenuButton menuButton_;
    GtkWidget* toasts_ = nullptr;
    Gtk::Overlay sessionArea_;
    Gtk::Box placeholder_;
    LockedPane lockedPane_;
    bool sessionTabInFront_ = false;
    std::unique_ptr<UnlockSheet> unlockSheet_;
    std::optional<std::string> shownError_;
    sigc::signal<void()> firstFrame_;
    GdkFrameClock* frameClock_ = nullptr;
    gulong afterPaint_ = 0;
    ScopedConnection onLockChanged_;
};

}  // namespace brivane
