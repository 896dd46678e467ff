// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window a desktop test drives: made over the test's model with its own menu commands
// and the views the test registered, then shown. It is hidden and let go before its commands, and
// both before the model, which the owning fixture lets go last.
#include <memory>

#include "app/MainWindow.h"
#include "app/views/WindowViews.h"
#include "core/model/MenuCommands.h"

namespace brivane::test {

class ShownMainWindow {
public:
    ShownMainWindow() = default;
    ShownMainWindow(const ShownMainWindow&) = delete;
    ShownMainWindow& operator=(const ShownMainWindow&) = delete;
    ~ShownMainWindow() { close(); }

    // `width` and `height`, when given, are the window's default size.
    MainWindow& show(AppModel& model, AppLock& lock, const WindowViews& views, int width = 0, int height = 0) {
        close();
        window_ = std::make_unique<MainWindow>(lock);
        commands_ = std::make_unique<MenuCommands>(model, lock);
        window_->attach(model, views, *commands_);
        if (width > 0 && height > 0) window_->set_default_size(width, height);
        window_->present();
        return *window_;
    }
    void close() {
        if (window_) {
            window_->set_visible(false);
            window_.reset();
        }
        commands_.reset();
    }

    MainWindow* get() const { return window_.get(); }
    MainWindow* operator->() const { return window_.get(); }
    MainWindow& operator*() const { return *window_; }
    explicit operator bool() const { return window_ != nullptr; }
    MenuCommands& commands() const { return *commands_; }

private:
    std::unique_ptr<MenuCommands> commands_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace brivane::test
