// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page (the Credentials page, the help viewer) as the content of its tab.
#include <utility>

#include "app/views/TabView.h"

namespace brivane {

template <typename Page> class PageTab : public TabView {
public:
    template <typename... Args> explicit PageTab(Args&&... args) : page_(std::forward<Args>(args)...) {}
    Gtk::Widget& widget() override { return page_; }

private:
    Page page_;
};

}  // namespace brivane
