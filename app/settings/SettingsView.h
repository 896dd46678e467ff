// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Settings window: the General, Terminal, Security and Updates panes, in that order. It
// does not see the model; closing it lets it go (the owner is told through `onClosed`).
#include <gtkmm.h>

#include <functional>
#include <memory>

namespace brivane {

class AppLock;
class GeneralSettings;
class SecuritySettings;
class Settings;
class TerminalSettings;
class UpdateSettings;

class SettingsView {
public:
    SettingsView(Gtk::Application* application, Gtk::Window* parent, AppLock& lock, Settings& settings);
    ~SettingsView();
    SettingsView(const SettingsView&) = delete;
    SettingsView& operator=(const SettingsView&) = delete;

    void present();
    GtkWindow* window() const { return window_; }
    // The window was closed; the owner may delete this object from an idle callback.
    std::function<void()> onClosed;

private:
    GtkWindow* window_ = nullptr;
    std::unique_ptr<GeneralSettings> general_;
    std::unique_ptr<TerminalSettings> terminal_;
    std::unique_ptr<SecuritySettings> security_;
    std::unique_ptr<UpdateSettings> updates_;
};

}  // namespace brivane
