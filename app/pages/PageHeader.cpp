// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pages/PageHeader.h"

namespace brivane {

PageHeader::PageHeader(const std::string& title, const std::string& subtitle)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), title_(title), subtitle_(subtitle) {
    set_margin(20);
    title_.set_xalign(0);
    title_.add_css_class("title-2");
    subtitle_.set_xalign(0);
    subtitle_.set_wrap(true);
    subtitle_.add_css_class("dim-label");
    texts_.set_hexpand(true);
    texts_.set_valign(Gtk::Align::CENTER);
    texts_.append(title_);
    texts_.append(subtitle_);
    actions_.set_valign(Gtk::Align::CENTER);
    append(texts_);
    append(actions_);
}

void PageHeader::addAction(Gtk::Widget& action) { actions_.append(action); }

}  // namespace brivane
