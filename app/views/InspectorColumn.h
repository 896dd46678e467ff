// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trailing column that holds the connection or credential editor while the model's `editing`
// is set. Another record makes a new editor with fresh state; closing the column clears `editing`.
// It asks for no more width than its editor needs at least: the rest stays with the tab beside it.
#include <gtkmm.h>

#include <memory>

#include "app/views/WindowViews.h"
#include "core/model/AppModel.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class InspectorColumn : public Gtk::Revealer {
public:
    InspectorColumn(AppModel& model, const WindowViews& views);
    ~InspectorColumn() override;

    // The identity of the record shown ("conn:" or "cred:" and its id); empty when closed.
    const std::string& shownId() const { return shownId_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;

private:
    void sync();

    AppModel& model_;
    const WindowViews& views_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    Gtk::CenterBox header_;
    Gtk::Label title_;
    Gtk::Button close_;
    Gtk::Box body_{Gtk::Orientation::VERTICAL};
    Gtk::Label missing_;
    std::unique_ptr<Gtk::Widget> editor_;
    std::string shownId_;
    ScopedConnection onModel_;
};

}  // namespace brivane
