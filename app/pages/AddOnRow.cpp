// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pages/AddOnRow.h"

#include <adwaita.h>

#include "app/pages/AddOnRowLogic.h"
#include "sessions/addons/AddOnManager.h"

namespace brivane {

AddOnRow::AddOnRow(AddOnManager& manager, const AddOn& addOn)
    : manager_(manager), addOn_(addOn), layout_(addOn.symbol, addOn.name, "", addOn.about, addOn.usedFor) {
    set_name("addon:" + addOn.id);
    set_activatable(false);
    install_.set_name("install");
    install_.add_css_class("suggested-action");
    install_.signal_clicked().connect([this] { manager_.install(addOn_); });
    cancel_.set_name("cancel");
    cancel_.signal_clicked().connect([this] { manager_.cancel(addOn_.id); });
    uninstall_.set_name("uninstall");
    uninstall_.add_css_class("uninstall");
    uninstall_.signal_clicked().connect([this] { confirmUninstall(); });
    for (Gtk::Button* button : {&install_, &cancel_, &uninstall_}) layout_.addButton(*button);
    set_child(layout_);
    refresh();
}

AddOnRow::~AddOnRow() {
    if (!confirmation_) return;
    g_signal_handlers_disconnect_by_data(confirmation_, this);
    gtk_window_destroy(GTK_WINDOW(confirmation_));
}

void AddOnRow::refresh() {
    const AddOnRowLogic::Look look = AddOnRowLogic::look(manager_, addOn_);
    const bool running = look.state == AddOnRowLogic::State::running;
    layout_.setProgress(running ? std::optional(look.progress) : std::nullopt);
    layout_.setStatus(look.status, look.installed ? PluginRowLayout::Tone::good : PluginRowLayout::Tone::plain);
    install_.set_visible(look.button == AddOnRowLogic::Button::install);
    install_.set_sensitive(look.buttonEnabled);
    cancel_.set_visible(look.button == AddOnRowLogic::Button::cancel);
    uninstall_.set_visible(look.button == AddOnRowLogic::Button::uninstall);
}

void AddOnRow::confirmUninstall() {
    if (confirmation_) return;
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    confirmation_ = adw_message_dialog_new(parent ? parent->gobj() : nullptr,
                                           AddOnRowLogic::confirmTitle(addOn_).c_str(), AddOnRowLogic::kConfirmBody);
    gtk_widget_set_name(confirmation_, "confirm-uninstall");
    auto* dialog = ADW_MESSAGE_DIALOG(confirmation_);
    adw_message_dialog_add_responses(dialog, "cancel", "Cancel", "uninstall", "Uninstall", nullptr);
    adw_message_dialog_set_response_appearance(dialog, "uninstall", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(dialog, "cancel");
    adw_message_dialog_set_close_response(dialog, "cancel");
    g_signal_connect(confirmation_, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
                         auto* row = static_cast<AddOnRow*>(data);
                         row->confirmation_ = nullptr;
                         if (std::string_view(response) == "uninstall") row->manager_.uninstall(row->addOn_);
                     }),
                     this);
    gtk_window_present(GTK_WINDOW(confirmation_));
}

}  // namespace brivane
