// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor for the inspector column: a connection or a credential editor for the record the
// model's `editing` holds. Build a new one whenever `editing` names another record (Editing::id
// changes), and let the old one go from an idle callback: the editors close themselves through
// the model from inside their own button handlers.
#include <gtkmm.h>

#include <memory>

#include "core/model/Editing.h"

namespace brivane {

class AppModel;

std::unique_ptr<Gtk::Widget> makeRecordEditor(AppModel& model, const Editing& editing);

}  // namespace brivane
