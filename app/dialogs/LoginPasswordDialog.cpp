// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/LoginPasswordDialog.h"

#include "app/DeleteLater.h"
#include "app/SignalHandler.h"
#include "app/Symbols.h"

namespace brivane {

LoginPasswordDialog::LoginPasswordDialog(Gtk::Window* parent, const DeviceAuth::Question& question, Answer answer)
    : logic_(question), answer_(std::move(answer)) {
    set_title("Authentication Required");
    if (parent) set_transient_for(*parent);
    set_modal(true);
    set_resizable(false);
    set_titlebar(*Gtk::make_managed<Gtk::Box>());
    add_css_class("login-password");
    set_child(handle_);
    handle_.set_child(column_);
    column_.set_margin(24);
    column_.set_size_request(340, -1);

    icon_.set_from_icon_name(Symbols::icon("person.badge.key"));
    icon_.set_pixel_size(48);
    icon_.add_css_class("lock-symbol");
    heading_.add_css_class("title-3");
    body_.set_wrap(true);
    body_.set_justify(Gtk::Justification::CENTER);
    body_.set_max_width_chars(36);
    body_.add_css_class("dim-label");

    password_.set_name("login-password");
    password_.set_show_peek_icon(true);
    password_.property_placeholder_text() = "Login password";
    gtk_accessible_update_property(GTK_ACCESSIBLE(password_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Login password", -1);
    password_.signal_changed().connect([this] {
        logic_.setTyped(SecretBytes(std::string(password_.get_text())));
        refresh();
    });
    connectSignal(password_.gobj(), "activate", [this] { submit(); });

    problem_.set_name("login-problem");
    problem_.add_css_class("error");
    problem_.set_wrap(true);
    problem_.set_justify(Gtk::Justification::CENTER);

    cancel_.signal_clicked().connect([this] { cancel(); });
    submit_.add_css_class("suggested-action");
    submit_.set_hexpand(true);
    submit_.set_halign(Gtk::Align::END);
    submitContent_.append(spinner_);
    submitContent_.append(submitLabel_);
    submit_.set_child(submitContent_);
    submit_.signal_clicked().connect([this] { submit(); });
    buttons_.set_margin_top(10);
    buttons_.append(cancel_);
    buttons_.append(submit_);

    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&icon_, &heading_, &body_, &password_, &problem_, &buttons_})
        column_.append(*w);

    auto escape = Gtk::ShortcutController::create();
    escape->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                               Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                   cancel();
                                                   return true;
                                               })));
    add_controller(escape);
    signal_close_request().connect(
        [this] {
            cancel();
            return true;
        },
        false);
    refresh();
}

void LoginPasswordDialog::askAgain(const DeviceAuth::Question& question, Answer answer) {
    answer_ = std::move(answer);
    logic_.askAgain(question);
    password_.set_text("");
    refresh();
    password_.grab_focus();
}

void LoginPasswordDialog::refresh() {
    body_.set_text(logic_.body());
    cancel_.set_label(logic_.cancelTitle());
    problem_.set_visible(logic_.problem().has_value());
    problem_.set_text(logic_.problem().value_or(""));
    password_.set_sensitive(!logic_.checking());
    cancel_.set_sensitive(!logic_.checking());
    submit_.set_sensitive(logic_.canSubmit());
    spinner_.set_visible(logic_.checking());
    spinner_.set_spinning(logic_.checking());
}

void LoginPasswordDialog::submit() {
    if (!logic_.canSubmit() || !answer_) return;
    SecretBytes password = logic_.submit();
    password_.set_text("");
    refresh();
    auto answer = std::move(answer_);
    answer_ = nullptr;
    answer(std::move(password));
}

void LoginPasswordDialog::cancel() {
    // Once answered, the question belongs to the check until it is settled.
    if (logic_.checking() || !answer_) return;
    auto answer = std::move(answer_);
    answer_ = nullptr;
    set_visible(false);
    answer(std::nullopt);
}

LoginPasswordAsker::~LoginPasswordAsker() { dismiss(); }

void LoginPasswordAsker::ask(const DeviceAuth::Question& question, LoginPasswordDialog::Answer answer) {
    if (dialog_ && dialog_->get_visible()) {
        dialog_->askAgain(question, std::move(answer));
        return;
    }
    deleteLater(std::move(dialog_));
    dialog_ = std::make_unique<LoginPasswordDialog>(parent_ ? parent_() : nullptr, question, std::move(answer));
    dialog_->present();
}

void LoginPasswordAsker::dismiss() { deleteLater(std::move(dialog_)); }

}  // namespace brivane
