// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page (the Credentials page, the SSH keys page, the help viewer) as the content of its tab.
// Beside the inspector in a narrow window, or in one half of a split, a page can get less than
// its least width: it then scrolls sideways instead of running under its neighbour.
#include <gtkmm/scrolledwindow.h>

#include <utility>

#include "app/views/TabView.h"

namespace brivane {

template <typename Page> class PageTab : public TabView {
public:
    template <typename... Args> explicit PageTab(Args&&... args) : page_(std::forward<Args>(args)...) {
        frame_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
        frame_.set_child(page_);
    }
    Gtk::Widget& widget() override { return frame_; }
    // A page that wants to know when its tab comes to the front has a `setActive` of its own.
    void setActive(bool active) override {
        if constexpr (requires { page_.setActive(active); }) page_.setActive(active);
    }

private:
    Page page_;
    Gtk::ScrolledWindow frame_;
};

}  // namespace brivane
