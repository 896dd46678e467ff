// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds a session's terminal with a small margin in the terminal's own background colour, and
// gives it the keyboard focus when its pane becomes active.
#include <gtkmm.h>

#include <memory>

namespace brivane {

class BrivaneTerminalView;

class TerminalHost : public Gtk::Box {
public:
    explicit TerminalHost(BrivaneTerminalView& view);
    ~TerminalHost() override;

    // Active: the terminal takes the focus on the next turn of the loop. Inactive leaves the
    // focus where it is.
    void setActive(bool active);

private:
    BrivaneTerminalView& view_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brivane
