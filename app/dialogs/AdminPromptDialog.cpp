// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/AdminPromptDialog.h"

#include <adwaita.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include <cstdio>

#include "app/AppStyle.h"
#include "app/SignalHandler.h"
#include "app/Symbols.h"
#include "sessions/addons/AdminPrompt.h"
#include "sessions/ssh/Askpass.h"

namespace brivane {

AdminPromptDialog::AdminPromptDialog()
    : SheetWindow(nullptr, AdminPrompt::kTitle, Symbols::icon("exclamationmark.triangle.fill"), "admin-prompt") {
    body_.set_text(AdminPrompt::kMessage);
    password_.set_name("admin-password");
    password_.set_show_peek_icon(true);
    password_.property_placeholder_text() = "Administrator password";
    gtk_accessible_update_property(GTK_ACCESSIBLE(password_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Administrator password", -1);
    connectSignal(password_.gobj(), "activate", [this] { submit(); });
    addRow(password_);
    default_.set_label("OK");
    default_.set_name("ok");
    default_.signal_clicked().connect([this] { submit(); });
}

void AdminPromptDialog::cancel() {
    if (auto answer = std::exchange(onAnswer, nullptr)) answer(std::nullopt);
}

void AdminPromptDialog::submit() {
    SecretBytes typed(std::string(password_.get_text()));
    password_.set_text("");
    if (auto answer = std::exchange(onAnswer, nullptr)) answer(std::move(typed));
}

int AdminPromptDialog::run() {
    if (!gtk_init_check()) {
        // sudo shows what its askpass program says on standard error.
        std::fprintf(stderr, "Brivane can't open the display to ask for the administrator password.\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    adw_init();
    AppStyle::install();
    Glib::set_application_name(AdminPrompt::kTitle);

    int status = 1;
    auto loop = Glib::MainLoop::create();
    AdminPromptDialog dialog;
    dialog.onAnswer = [&](std::optional<SecretBytes> password) {
        if (password) {
            const SecretBytes line(std::string(password->view()) + "\n");
            status = Askpass::writeAll(STDOUT_FILENO, line.view()) ? 0 : 1;
        }
        dialog.set_visible(false);
        loop->quit();
    };
    dialog.present();
    loop->run();
    return status;
}

}  // namespace brivane
