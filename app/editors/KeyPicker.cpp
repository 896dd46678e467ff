// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editors/KeyPicker.h"

#include "app/editors/KeyChoices.h"
#include "core/util/HomePath.h"

namespace brivane {

KeyPicker::KeyPicker() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {
    choices_.set_name("key-choice");
    choices_.set_hexpand(true);
    choices_.set_size_request(80, -1);
    browse_.set_name("key-browse");
    append(choices_);
    append(browse_);
    choices_.signalChosen().connect([this](const std::string& tag) {
        const auto keyPath = optionalTag(tag);
        set(keys_, keyPath);
        changed_.emit(keyPath);
    });
    browse_.signal_clicked().connect([this] { browse(); });
}

void KeyPicker::set(const std::vector<SshKey>& keys, const std::optional<std::string>& keyPath) {
    keys_ = keys;
    choices_.setChoices(KeyChoices::entries(keys_, keyPath), KeyChoices::selection(keyPath));
}

void KeyPicker::browse() {
    chooser_ = Gtk::FileChooserNative::create("Choose a private key", Gtk::FileChooser::Action::OPEN, "_Choose",
                                              "_Cancel");
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) chooser_->set_transient_for(*window);
    chooser_->set_modal(true);
    const auto ssh = Gio::File::create_for_path(expandHome("~/.ssh"));
    if (ssh->query_exists()) chooser_->set_current_folder(ssh);
    chooser_->signal_response().connect([this](int response) {
        auto chooser = std::move(chooser_);  // one answer per dialog
        if (response != static_cast<int>(Gtk::ResponseType::ACCEPT)) return;
        const auto file = chooser->get_file();
        if (!file || file->get_path().empty()) return;
        const std::string path = file->get_path();
        set(keys_, path);
        changed_.emit(path);
    });
    chooser_->show();
}

}  // namespace brivane
