// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The views that other parts of the application build and the main window places: the view of
// each kind of tab content, the editors of the inspector column and the sheets the model asks for.
// Each part registers its makers before the window is attached to the model. A sheet window is
// presented modally over the main window; the window deletes it once its model field is cleared,
// and clears the field itself when the sheet's window is closed.
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>

#include "app/views/TabViews.h"
#include "core/model/AskpassRequest.h"
#include "core/model/Editing.h"
#include "core/model/PasswordPrompt.h"

namespace brivane {

class AppModel;

struct WindowViews {
    TabViews tabs;
    // The inspector's editor for a record; made afresh whenever another record is edited.
    std::function<std::unique_ptr<Gtk::Widget>(AppModel&, const Editing&)> editor;
    std::function<std::unique_ptr<Gtk::Window>(AppModel&, Gtk::Window& parent)> quickConnect;
    std::function<std::unique_ptr<Gtk::Window>(AppModel&, Gtk::Window& parent)> generateKey;
    std::function<std::unique_ptr<Gtk::Window>(AppModel&, Gtk::Window& parent, const PasswordPrompt&)> passwordPrompt;
    std::function<std::unique_ptr<Gtk::Window>(AppModel&, Gtk::Window& parent, const AskpassRequest&)> askpass;
};

}  // namespace brivane
