// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asks for the user's login password to prove they own this computer. The dialog stays open
// while PAM checks the answer, so a wrong password is asked for again in place.
#include <gtkmm.h>

#include <functional>
#include <optional>

#include "app/dialogs/LoginPasswordLogic.h"

namespace brivane {

class LoginPasswordDialog : public Gtk::Window {
public:
    using Answer = std::function<void(std::optional<SecretBytes>)>;

    LoginPasswordDialog(Gtk::Window* parent, const DeviceAuth::Question& question, Answer answer);
    // The previous answer was refused: ask again, with why.
    void askAgain(const DeviceAuth::Question& question, Answer answer);

private:
    void refresh();
    void submit();
    void cancel();

    LoginPasswordLogic logic_;
    Answer answer_;
    Gtk::WindowHandle handle_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Image icon_;
    Gtk::Label heading_{"Authentication Required"};
    Gtk::Label body_;
    Gtk::PasswordEntry password_;
    Gtk::Label problem_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Button cancel_;
    Gtk::Button submit_;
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
