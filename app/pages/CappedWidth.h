// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds one child at the start of the width it is given, never wider than a cap: a progress bar
// that fills its row up to a point, then stops, left-aligned.
#include <gtkmm/widget.h>

namespace brivane {

class CappedWidth : public Gtk::Widget {
public:
    CappedWidth(Gtk::Widget& child, int cap);
    ~CappedWidth() override;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Gtk::Widget& child_;
    int cap_;
};

}  // namespace brivane
