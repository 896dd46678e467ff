// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/UnlockSheet.h"

#include <adwaita.h>

#include "app/SignalHandler.h"
#include "app/Symbols.h"
#include "core/secrets/AppLock.h"

namespace brivane {

UnlockSheet::UnlockSheet(Gtk::Window& parent, AppLock& lock) : logic_(lock) {
    set_title("Unlock Workspaces");
    set_transient_for(parent);
    set_modal(true);
    set_resizable(false);
    set_default_size(340, -1);
    set_titlebar(*Gtk::make_managed<Gtk::Box>());  // no title bar: the sheet is all content
    add_css_class("unlock-sheet");
    set_child(handle_);
    handle_.set_child(column_);

    column_.set_margin(24);
    column_.set_size_request(340, -1);
    icon_.set_from_icon_name(Symbols::icon("lock.fill"));
    icon_.set_pixel_size(48);
    icon_.add_css_class("lock-symbol");
    title_.add_css_class("title-3");
    message_.add_css_class("dim-label");
    message_.set_wrap(true);
    message_.set_justify(Gtk::Justification::CENTER);
    message_.set_max_width_chars(36);

    master_.set_name("master-password");
    master_.set_show_peek_icon(true);
    master_.property_placeholder_text() = "Master password";
    gtk_accessible_update_property(GTK_ACCESSIBLE(master_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Master password", -1);
    master_.set_size_request(240, -1);
    master_.set_halign(Gtk::Align::CENTER);
    master_.signal_changed().connect([this] {
        logic_.setMaster(SecretBytes(std::string(master_.get_text())));
        unlock_.set_sensitive(logic_.unlockEnabled());
    });
    connectSignal(master_.gobj(), "activate", [this] { submit(); });

    device_.set_name("device-unlock");
    device_.set_halign(Gtk::Align::CENTER);
    deviceContent_ = adw_button_content_new();
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(deviceContent_), Symbols::icon("person.badge.key").c_str());
    gtk_button_set_child(device_.gobj(), deviceContent_);
    device_.signal_clicked().connect([this] { logic_.useDevice(); });

    error_.set_name("unlock-error");
    error_.add_css_class("error");
    error_.set_wrap(true);
    error_.set_justify(Gtk::Justification::CENTER);
    error_.set_max_width_chars(36);

    lostNote_.set_text(
        "You can set the old saved passwords aside and start again with a new key. Their file is "
        "kept, but without the lost key they can't be read.");
    lostNote_.add_css_class("dim-label");
    lostNote_.set_wrap(true);
    lostNote_.set_justify(Gtk::Justification::CENTER);
    lostNote_.set_max_width_chars(36);
    startOver_.set_name("start-over");
    startOver_.add_css_class("destructive-action");
    startOver_.set_halign(Gtk::Align::CENTER);
    startOver_.signal_clicked().connect([this] { logic_.startOver(); });

    cancel_.set_name("cancel");
    cancel_.signal_clicked().connect([this] { logic_.cancel(); });
    unlock_.set_name("unlock");
    unlock_.add_css_class("suggested-action");
    unlock_.set_hexpand(true);
    unlock_.set_halign(Gtk::Align::END);
    unlock_.signal_clicked().connect([this] { submit(); });
    buttons_.set_margin_top(10);
    buttons_.append(cancel_);
    buttons_.append(unlock_);

    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&icon_, &title_, &message_, &master_, &device_, &error_,
                                                               &lostNote_, &startOver_, &buttons_})
        column_.append(*w);
    set_default_widget(unlock_);

    auto escape = Gtk::ShortcutController::create();
    escape->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                               Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                   logic_.cancel();
                                                   return true;
                                               })));
    add_controller(escape);
    signal_close_request().connect(
        [this] {
            logic_.cancel();
            return true;  // the main window lets the sheet go once the lock stops prompting
        },
        false);

    onLockChanged_ = lock.signalChanged().connect([this] { refresh(); });
    refresh();
    signal_show().connect([this] {
        if (master_.get_visible()) master_.grab_focus();
    });
}

UnlockSheet::~UnlockSheet() = default;

void UnlockSheet::submit() {
    logic_.submit();
    master_.set_text("");
    if (master_.get_visible()) master_.grab_focus();
}

void UnlockSheet::refresh() {
    master_.set_visible(logic_.showsMasterPassword());
    unlock_.set_visible(logic_.showsMasterPassword());
    unlock_.set_sensitive(logic_.unlockEnabled());
    device_.set_visible(logic_.showsDeviceButton());
    adw_button_content_set_label(ADW_BUTTON_CONTENT(deviceContent_), logic_.deviceButtonLabel().c_str());
    if (!logic_.showsMasterPassword() && logic_.showsDeviceButton()) device_.add_css_class("suggested-action");
    else device_.remove_css_class("suggested-action");
    const auto& error = logic_.error();
    error_.set_visible(error.has_value());
    error_.set_text(error.value_or(""));
    lostNote_.set_visible(logic_.showsStartOver());
    startOver_.set_visible(logic_.showsStartOver());
}

}  // namespace brivane
