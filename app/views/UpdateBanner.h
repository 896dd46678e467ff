// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small floating card through which the updater talks to the user, laid over the main
// window's bottom-trailing corner: a new version available, downloading, ready or installing,
// up to date, or what went wrong, with the one or two actions that fit. It follows the updater
// and holds nothing but the open state of its release-notes popover.
#include <gtkmm.h>

#include "app/views/UpdateBannerLogic.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class Updater;

class UpdateBanner : public Gtk::Revealer {
public:
    explicit UpdateBanner(Updater& updater);
    ~UpdateBanner() override;

    const UpdateBannerLogic::Content& shown() const { return content_; }
    bool showNotes() const { return showNotes_; }

private:
    void sync();
    void openNotes();

    Updater& updater_;
    UpdateBannerLogic::Content content_;
    bool showNotes_ = false;
    Gtk::Box card_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Image icon_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Spinner spinner_;
    Gtk::Label text_;
    Gtk::Button whatsNew_{"What's New"};
    Gtk::Button primary_;
    Gtk::Button dismiss_;
    Gtk::Popover notes_;
    Gtk::Overlay notesOverlay_;
    Gtk::ScrolledWindow notesScroll_;
    Gtk::Label notesText_;
    Gtk::Button releasePage_{"Open Release Page"};
    ScopedConnection onChanged_;
};

}  // namespace brivane
