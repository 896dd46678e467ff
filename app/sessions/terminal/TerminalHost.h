// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds a session's terminal with a small margin in the terminal's own background colour.
#include <gtkmm.h>

#include <memory>

namespace brivane {

class BrivaneTerminalView;

class TerminalHost : public Gtk::Box {
public:
    explicit TerminalHost(BrivaneTerminalView& view);
    ~TerminalHost() override;

    // Gives the terminal the keyboard focus.
    void focusTerminal();

private:
    BrivaneTerminalView& view_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brivane
