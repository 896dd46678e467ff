// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Security pane of the Settings window: the lock's switches and the master password. It
// draws SecuritySettingsLogic and follows the lock's published state.
#include <gtk/gtk.h>

#include "app/settings/SecuritySettingsLogic.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class SecuritySettings {
public:
    explicit SecuritySettings(AppLock& lock);
    GtkWidget* page() const { return page_; }
    // The window stopped showing the pane: typed texts and the result line go.
    void forget();
    // No more drawing: the window and its widgets are about to go.
    void detach() { onLockChanged_.disconnect(); }

private:
    void refresh();
    void syncFields();
    GtkWidget* switchRow(GtkWidget* group, const char* name, GtkWidget*& toggle);

    AppLock& lock_;
    SecuritySettingsLogic logic_;
    bool refreshing_ = false;
    GtkWidget* page_ = nullptr;
    GtkWidget* askAtStart_ = nullptr;
    GtkWidget* askAtStartSwitch_ = nullptr;
    GtkWidget* withScreenSwitch_ = nullptr;
    GtkWidget* device_ = nullptr;
    GtkWidget* deviceSwitch_ = nullptr;
    GtkWidget* masterGroup_ = nullptr;
    GtkWidget* lockedNote_ = nullptr;
    GtkWidget* fields_ = nullptr;
    GtkWidget* current_ = nullptr;
    GtkWidget* new_ = nullptr;
    GtkWidget* repeat_ = nullptr;
    GtkWidget* actions_ = nullptr;
    GtkWidget* remove_ = nullptr;
    GtkWidget* primary_ = nullptr;
    GtkWidget* message_ = nullptr;
    ScopedConnection onLockChanged_;
};

}  // namespace brivane
