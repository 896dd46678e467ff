// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The row of chips inside the tab strip, laid out side by side at their natural widths, followed
// by the empty part of the strip, a window handle of at least 60 pixels that takes the rest. One
// chip can be lifted: drawn shifted by an offset and above the others while its layout slot stays
// where it was. After each layout the row reports every chip's slot.
#include <gtkmm.h>

#include <vector>

namespace brivane {

class ChipRow : public Gtk::Widget {
public:
    struct Slot {
        Gtk::Widget* chip;
        double x;
        double width;
    };

    ChipRow();
    ~ChipRow() override;

    // The chips in order; chips no longer listed are taken out (their owner deletes them).
    void setChips(const std::vector<Gtk::Widget*>& chips);
    void lift(Gtk::Widget* chip, double offset);
    void drop();
    Gtk::WindowHandle& handle() { return handle_; }
    sigc::signal<void(const std::vector<Slot>&)>& signalLaidOut() { return laidOut_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::vector<Gtk::Widget*> chips_;
    Gtk::WindowHandle handle_;
    Gtk::Widget* lifted_ = nullptr;
    double offset_ = 0;
    sigc::signal<void(const std::vector<Slot>&)> laidOut_;
};

}  // namespace brivane
