// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include <adwaita.h>

#include "app/DeleteLater.h"
#include "app/SignalHandler.h"
#include "app/dialogs/UnlockSheet.h"
#include "core/secrets/AppLock.h"
#include "core/util/GObjectPtr.h"

namespace brivane {

MainWindow::MainWindow(AppLock& lock) : lock_(lock), lockedPane_(lock) {
    set_title("Brivane");
    set_name("main-window");
    set_default_size(1100, 720);
    set_size_request(900, 560);
    set_hide_on_close(true);

    auto menu = Gio::Menu::create();
    auto settings = Gio::Menu::create();
    settings->append("_Settings…", "app.preferences");
    menu->append_section(settings);
    auto about = Gio::Menu::create();
    about->append("_About Brivane", "app.about");
    about->append("_Quit", "app.quit");
    menu->append_section(about);
    menuButton_.set_icon_name("open-menu-symbolic");
    menuButton_.set_tooltip_text("Main Menu");
    menuButton_.set_menu_model(menu);
    menuButton_.set_primary(true);
    header_.pack_end(menuButton_);
    set_titlebar(header_);

    toasts_ = adw_toast_overlay_new();
    gtk_window_set_child(GTK_WINDOW(gobj()), toasts_);
    adw_toast_overlay_set_child(ADW_TOAST_OVERLAY(toasts_), GTK_WIDGET(sessionArea_.gobj()));
    placeholder_.set_hexpand(true);
    placeholder_.set_vexpand(true);
    sessionArea_.set_child(placeholder_);
    sessionArea_.add_overlay(lockedPane_);
    lockedPane_.set_visible(false);

    onLockChanged_ = lock_.signalChanged().connect([this] { syncLock(); });
    signal_realize().connect([this] {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
        if (!clock || afterPaint_) return;
        frameClock_ = clock;
        afterPaint_ = connectSignal(clock, "after-paint", [this] {
            g_signal_handler_disconnect(frameClock_, afterPaint_);
            afterPaint_ = 0;
            firstFrame_.emit();
        });
    });
    syncLock();
}

MainWindow::~MainWindow() {
    if (afterPaint_) g_signal_handler_disconnect(frameClock_, afterPaint_);
    // The overlay holds the session area by its C reference; take it out before our members go.
    if (toasts_) adw_toast_overlay_set_child(ADW_TOAST_OVERLAY(toasts_), nullptr);
}

void MainWindow::showToast(const std::string& text) {
    GCharPtr escaped(g_markup_escape_text(text.c_str(), -1));
    AdwToast* toast = adw_toast_new(escaped.get());
    adw_toast_set_priority(toast, ADW_TOAST_PRIORITY_HIGH);
    adw_toast_overlay_add_toast(ADW_TOAST_OVERLAY(toasts_), toast);  // takes the toast
}

void MainWindow::setSessionTabInFront(bool inFront) {
    sessionTabInFront_ = inFront;
    syncLock();
}

void MainWindow::setContent(Gtk::Widget& content) { sessionArea_.set_child(content); }

void MainWindow::syncLock() {
    lockedPane_.set_visible(LockedPane::shownFor(lock_.locked(), sessionTabInFront_));

    if (lock_.prompting() && !unlockSheet_) {
        unlockSheet_ = std::make_unique<UnlockSheet>(*this, lock_);
        unlockSheet_->present();
    } else if (!lock_.prompting() && unlockSheet_) {
        deleteLater(std::move(unlockSheet_));  // we may be inside one of its handlers
    }

    // A failed login-password unlock with no sheet to show it would go unseen.
    const auto& error = lock_.error();
    if (error && error != shownError_ && !lock_.prompting() && lock_.locked()) showToast(*error);
    shownError_ = error;
}

}  // namespace brivane
