// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model's open and save choosers as the desktop's own file choosers (through the portal when
// there is one), modal on the main window. Each request is answered once, on the main context;
// the chosen save format comes back as the index of its choice.
#include <functional>
#include <memory>
#include <set>

#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include "core/model/FilePanelsPort.h"

namespace brivane {

class FileChoosers : public FilePanelsPort {
public:
    // `parent` gives the window the choosers are modal on; it may give none.
    explicit FileChoosers(std::function<Gtk::Window*()> parent);

    void open(OpenRequest request, Opened opened) override;
    void save(SaveRequest request, Saved saved) override;

private:
    Glib::RefPtr<Gtk::FileChooserNative> make(const std::string& title, Gtk::FileChooser::Action action,
                                              const std::string& button);
    // Keeps a chooser until it has answered.
    void finished(const Glib::RefPtr<Gtk::FileChooserNative>& chooser);

    std::function<Gtk::Window*()> parent_;
    std::set<Glib::RefPtr<Gtk::FileChooserNative>> open_;
    // A chooser's last answer may come after its owner has gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brivane
