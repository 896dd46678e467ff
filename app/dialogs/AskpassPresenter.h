// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows the first question of the model's askpass queue in an askpass sheet on the main window,
// one at a time and never while a workspace-password prompt is open. A sheet lives as long as
// its request stays first in the queue; the next request gets a fresh sheet.
//
//   AskpassPresenter askpass(model, [this] { return this; });   // a member of the main window
#include <functional>
#include <memory>

#include "app/dialogs/AskpassSheet.h"
#include "core/util/ScopedConnection.h"

namespace brivane {

class AskpassPresenter {
public:
    AskpassPresenter(AppModel& model, std::function<Gtk::Window*()> parent);
    ~AskpassPresenter();
    AskpassPresenter(const AskpassPresenter&) = delete;
    AskpassPresenter& operator=(const AskpassPresenter&) = delete;

    // The sheet shown now, if any.
    AskpassSheet* sheet() const { return sheet_.get(); }

private:
    void sync();

    AppModel& model_;
    std::function<Gtk::Window*()> parent_;
    std::unique_ptr<AskpassSheet> sheet_;
    ScopedConnection onChanged_;
};

}  // namespace brivane
