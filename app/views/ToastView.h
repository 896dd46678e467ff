// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one toast at the bottom of the window, over everything: red with white text for an error,
// the regular surface otherwise. It slides in and out; a click dismisses it. Whoever shows it
// decides when it goes (the model clears its toast after a while).
#include <gtkmm.h>

#include <functional>
#include <string>

namespace brivane {

class ToastView : public Gtk::Revealer {
public:
    ToastView();

    void show(const std::string& text, bool error);
    void hide();
    // Called when the user clicks the toast away.
    std::function<void()> onDismissed;
    std::string text() const { return label_.get_text(); }
    bool error() const { return button_.has_css_class("error"); }

private:
    Gtk::Button button_;
    Gtk::Label label_;
};

}  // namespace brivane
