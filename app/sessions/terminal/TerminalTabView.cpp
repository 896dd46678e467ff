// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/terminal/TerminalTabView.h"

#include <utility>

#include "app/Symbols.h"
#include "app/sessions/terminal/BrivaneTerminalView.h"
#include "core/util/RunAfter.h"
#include "sessions/ssh/TerminalSession.h"

namespace brivane {
namespace {

BrivaneTerminalView& viewOf(TerminalSession& session) { return dynamic_cast<BrivaneTerminalView&>(session.engine()); }

}  // namespace

std::unique_ptr<TerminalTabView> TerminalTabView::create(AppModel& model, const AppTab& tab) {
    auto session = std::dynamic_pointer_cast<TerminalSession>(model.terminal(tab));
    if (!session || !dynamic_cast<BrivaneTerminalView*>(&session->engine())) return nullptr;
    return std::make_unique<TerminalTabView>(model, std::move(session));
}

TerminalTabView::TerminalTabView(AppModel& model, std::shared_ptr<TerminalSession> session)
    : session_(std::move(session)), logic_(model, session_, session_->tabId()), host_(viewOf(*session_)) {
    set_name("terminal-tab");
    set_child(host_);

    symbol_.set_from_icon_name(Symbols::icon("bolt.horizontal.circle"));
    symbol_.set_pixel_size(40);
    symbol_.add_css_class("dim-label");
    message_.set_name("terminal-message");
    message_.add_css_class("heading");
    message_.set_wrap(true);
    message_.set_justify(Gtk::Justification::CENTER);
    message_.set_max_width_chars(50);
    reconnect_.set_name("reconnect");
    reconnect_.add_css_class("suggested-action");
    closeTab_.set_name("close-tab");
    buttons_.set_halign(Gtk::Align::CENTER);
    buttons_.append(reconnect_);
    buttons_.append(closeTab_);
    panel_.set_name("terminal-panel");
    panel_.add_css_class("terminal-closed-panel");
    panel_.set_halign(Gtk::Align::CENTER);
    panel_.set_valign(Gtk::Align::CENTER);
    panel_.append(symbol_);
    panel_.append(message_);
    panel_.append(buttons_);
    add_overlay(panel_);

    reconnect_.signal_clicked().connect([this] { logic_.reconnect(); });
    closeTab_.signal_clicked().connect([this] { logic_.closeTab(); });
    // Return while the panel shows reconnects, wherever the focus is inside the tab.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (!logic_.showsPanel() || (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter)) return false;
            logic_.reconnect();
            return true;
        },
        false);
    add_controller(keys);

    onStatus_ = session_->signalStatusChanged().connect([this] { refresh(); });
    refresh();
}

void TerminalTabView::setActive(bool active) {
    active_ = active;
    if (!active) return;
    const bool fresh = !std::exchange(everActive_, true);
    auto take = [this, fresh] {
        if (!active_ || (fresh && typingElsewhere())) return;
        focusContent();
    };
    if (get_root()) {
        take();
        return;
    }
    // A new tab is placed before it is in the window.
    runAfter(std::chrono::milliseconds(0), [this, alive = std::weak_ptr<int>(alive_), take] {
        if (!alive.expired() && get_root()) take();
    });
}

bool TerminalTabView::focusWithin(const Gtk::Widget& widget) const {
    const Gtk::Root* root = get_root();
    GtkWidget* focus = root ? gtk_root_get_focus(const_cast<GtkRoot*>(root->gobj())) : nullptr;
    GtkWidget* area = const_cast<GtkWidget*>(widget.gobj());
    return focus && (focus == area || gtk_widget_is_ancestor(focus, area));
}

bool TerminalTabView::typingElsewhere() const {
    const Gtk::Root* root = get_root();
    GtkWidget* focus = root ? gtk_root_get_focus(const_cast<GtkRoot*>(root->gobj())) : nullptr;
    return focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus)) && !focusWithin(*this);
}

void TerminalTabView::focusContent() {
    if (logic_.showsPanel())
        reconnect_.grab_focus();
    else
        host_.focusTerminal();
}

void TerminalTabView::refresh() {
    const bool closed = logic_.showsPanel();
    // Hiding the panel would leave its focused button with the keys: the terminal takes them at
    // once, so the first key typed after Return reaches the new run.
    const bool panelHadFocus = !closed && focusWithin(panel_);
    panel_.set_visible(closed);
    message_.set_text(logic_.message());
    if (panelHadFocus) host_.focusTerminal();
}

}  // namespace brivane
