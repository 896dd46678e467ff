// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help page (a tab): a searchable list of topics beside the whole document in one scrolling
// column. Picking a topic scrolls the document to it; a search narrows both panes alike. The
// help file is read anew each time the page is made.
#include <adwaita.h>
#include <gtkmm.h>

#include <map>
#include <string>

#include "app/pages/HelpViewLogic.h"
#include "core/help/HelpDoc.h"
#include "core/util/GObjectPtr.h"

namespace brivane {

class HelpView : public Gtk::Box {
public:
    HelpView();
    explicit HelpView(HelpDoc doc);
    ~HelpView() override;

private:
    void build();
    void showTopics();
    void appendBlock(const HelpDoc::Block& block);
    void scrollTo(const std::string& title);

    HelpDoc doc_;
    HelpViewLogic logic_;
    bool listing_ = false;
    Gtk::Paned paned_{Gtk::Orientation::HORIZONTAL};
    Gtk::Box side_{Gtk::Orientation::VERTICAL};
    Gtk::SearchEntry search_;
    Gtk::ScrolledWindow listScroller_;
    Gtk::ListBox list_;
    Gtk::ScrolledWindow pageScroller_;
    GtkWidget* clamp_ = nullptr;
    Gtk::Box page_{Gtk::Orientation::VERTICAL, 10};
    std::map<std::string, Gtk::Widget*> targets_;  // topic title -> its heading
    GObjectPtr<AdwAnimation> scroll_;
};

}  // namespace brivane
