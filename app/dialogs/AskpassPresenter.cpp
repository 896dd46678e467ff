// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/AskpassPresenter.h"

#include "app/DeleteLater.h"

namespace brivane {

AskpassPresenter::AskpassPresenter(AppModel& model, std::function<Gtk::Window*()> parent)
    : model_(model), parent_(std::move(parent)) {
    onChanged_ = model_.signalChanged().connect([this](AppModel::Changes changes) {
        if (changes.has(AppModel::Field::askpassQueue) || changes.has(AppModel::Field::passwordPrompt)) sync();
    });
    sync();
}

AskpassPresenter::~AskpassPresenter() { deleteLater(std::move(sheet_)); }

void AskpassPresenter::sync() {
    const AskpassRequest* first = model_.askpassQueue.empty() ? nullptr : &model_.askpassQueue.front();
    // The answered sheet may still be inside its own button handler: it goes on an idle turn.
    if (sheet_ && (!first || sheet_->requestId() != first->id)) deleteLater(std::move(sheet_));
    if (!first) return;
    if (!sheet_) sheet_ = std::make_unique<AskpassSheet>(parent_ ? parent_() : nullptr, model_, *first);
    if (model_.passwordPrompt)
        sheet_->set_visible(false);
    else
        sheet_->present();
}

}  // namespace brivane
