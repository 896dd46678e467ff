// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hands each change of a text field to `write`, except while `quiet` is set: a view setting its
// own fields from its state must not write them back.
#include <gtkmm.h>

#include <functional>
#include <string>

namespace brivane {

inline void bindText(Gtk::Editable& field, const bool& quiet, std::function<void(const std::string&)> write) {
    field.signal_changed().connect([&field, &quiet, write = std::move(write)] {
        if (!quiet) write(field.get_text());
    });
}

}  // namespace brivane
