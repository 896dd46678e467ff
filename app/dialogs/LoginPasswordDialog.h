// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asks for the user's login password to prove they own this computer. The dialog stays open
// while PAM checks the answer, so a wrong password is asked for again in place.
#include <functional>
#include <memory>
#include <optional>

#include "app/dialogs/LoginPasswordLogic.h"
#include "app/dialogs/SheetWindow.h"

namespace brivane {

class LoginPasswordDialog : public SheetWindow {
public:
    using Answer = std::function<void(std::optional<SecretBytes>)>;

    LoginPasswordDialog(Gtk::Window* parent, const DeviceAuth::Question& question, Answer answer);
    // The previous answer was refused: ask again, with why.
    void askAgain(const DeviceAuth::Question& question, Answer answer);

private:
    void cancel() override;
    void refresh();
    void submit();

    LoginPasswordLogic logic_;
    Answer answer_;
    Gtk::PasswordEntry password_;
    Gtk::Label problem_;
    Gtk::Box submitContent_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Spinner spinner_;
    Gtk::Label submitLabel_{"Authenticate"};
};

// The lock's password asker: one dialog at a time, on the window given by `parent`.
class LoginPasswordAsker {
public:
    explicit LoginPasswordAsker(std::function<Gtk::Window*()> parent) : parent_(std::move(parent)) {}
    ~LoginPasswordAsker();

    void ask(const DeviceAuth::Question& question, LoginPasswordDialog::Answer answer);
    void dismiss();

private:
    std::function<Gtk::Window*()> parent_;
    std::unique_ptr<LoginPasswordDialog> dialog_;
};

}  // namespace brivane
