// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows the key generation sheet on a window while the model's `showGenerateKey` is true, each
// time a new one, and lets it go when the flag goes back to false. The main window keeps one.
#include <functional>
#include <memory>

#include "core/util/ScopedConnection.h"

namespace Gtk {
class Window;
}

namespace brivane {

class AppModel;
class GenerateKeySheet;

class GenerateKeyPresenter {
public:
    // `parent` gives the window the sheet is modal on when it opens.
    GenerateKeyPresenter(AppModel& model, std::function<Gtk::Window*()> parent);
    ~GenerateKeyPresenter();
    GenerateKeyPresenter(const GenerateKeyPresenter&) = delete;
    GenerateKeyPresenter& operator=(const GenerateKeyPresenter&) = delete;

    // The sheet on screen, or null.
    GenerateKeySheet* sheet() const { return sheet_.get(); }

private:
    void sync();

    AppModel& model_;
    std::function<Gtk::Window*()> parent_;
    std::unique_ptr<GenerateKeySheet> sheet_;
    ScopedConnection onModelChanged_;
};

}  // namespace brivane
