// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/terminal/BrivaneTerminalView.h"

#include <adwaita.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <utility>
#include <vector>

#include "app/SignalHandler.h"
#include "app/sessions/terminal/TerminalTheme.h"
#include "core/util/GObjectPtr.h"

namespace brivane {
namespace {

// PCRE2_MULTILINE; VTE's regexes are PCRE2 patterns.
constexpr guint32 kPcre2Multiline = 0x00000400u;
constexpr const char* kUrlPattern = R"((?:https?|ftp)://[^\s<>"'`]*[^\s<>"'`.,;:!?)\]])";
constexpr const char* kFont = "Monospace 12";
// The caret until the theme is applied again (by the tab's host).
constexpr GdkRGBA kSystemBlue{0x35 / 255.0f, 0x84 / 255.0f, 0xe4 / 255.0f, 1};

GdkRGBA rgba(TerminalTheme::Rgb colour) {
    return {colour.red() / 255.0f, colour.green() / 255.0f, colour.blue() / 255.0f, 1};
}

// What the spawn callback needs to find its view, if that still exists.
struct SpawnContext {
    std::weak_ptr<int> alive;
    BrivaneTerminalView* view;
};

}  // namespace

BrivaneTerminalView::BrivaneTerminalView(Clock clock) : TerminalEngine(std::move(clock)) {
    terminal_.reset(VTE_TERMINAL(g_object_ref_sink(vte_terminal_new())));
    gtk_widget_set_hexpand(widget(), TRUE);
    gtk_widget_set_vexpand(widget(), TRUE);
    gtk_widget_set_size_request(widget(), 200, 100);
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string(kFont), pango_font_description_free);
    vte_terminal_set_font(terminal_.get(), font.get());
    applyTheme();
    vte_terminal_set_color_cursor(terminal_.get(), &kSystemBlue);
    vte_terminal_set_allow_hyperlink(terminal_.get(), TRUE);
    vte_terminal_set_mouse_autohide(terminal_.get(), TRUE);

    GError* error = nullptr;
    if (VteRegex* regex = vte_regex_new_for_match(kUrlPattern, -1, kPcre2Multiline, &error)) {
        const int tag = vte_terminal_match_add_regex(terminal_.get(), regex, 0);
        vte_terminal_match_set_cursor_name(terminal_.get(), tag, "pointer");
        vte_regex_unref(regex);
    }
    GErrorPtr owned(error);

    connectSignal(terminal_.get(), "contents-changed", [this] { contentsChanged(); });
    connectSignal(terminal_.get(), "commit", [this] { inputSent(); });
    g_signal_connect(terminal_.get(), "child-exited", G_CALLBACK(+[](VteTerminal*, gint status, gpointer self) {
                         auto* view = static_cast<BrivaneTerminalView*>(self);
                         view->pid_ = -1;
                         view->spawned_ = false;
                         const bool exited = status >= 0 && WIFEXITED(status);
                         view->childExited(exited ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt);
                     }),
                     this);

    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, gint, gdouble x, gdouble y, gpointer self) {
                         const GdkModifierType state =
                             gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
                         if (!(state & GDK_CONTROL_MASK)) return;
                         if (static_cast<BrivaneTerminalView*>(self)->openLinkAt(x, y))
                             gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                     }),
                     this);
    gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(click));

    darkHandler_ = connectSignal(adw_style_manager_get_default(), "notify::dark", [this] { applyTheme(); });
}

BrivaneTerminalView::~BrivaneTerminalView() {
    g_signal_handler_disconnect(adw_style_manager_get_default(), darkHandler_);
    if (spawnCancel_) g_cancellable_cancel(spawnCancel_.get());
    g_signal_handlers_disconnect_by_data(terminal_.get(), this);
    if (themedParent_) {
        gtk_style_context_remove_provider(gtk_widget_get_style_context(themedParent_), GTK_STYLE_PROVIDER(marginCss_.get()));
        g_object_remove_weak_pointer(G_OBJECT(themedParent_), reinterpret_cast<gpointer*>(&themedParent_));
    }
}

void BrivaneTerminalView::applyTheme() {
    const bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    const TerminalTheme& theme = TerminalTheme::of(dark);
    GdkRGBA palette[16];
    for (std::size_t i = 0; i < theme.ansi.size(); ++i) palette[i] = rgba(theme.ansi[i]);
    const GdkRGBA foreground = rgba(theme.foreground);
    const GdkRGBA background = rgba(theme.background);
    const GdkRGBA caret = rgba(theme.caret);
    const GdkRGBA selection = rgba(theme.selection);
    vte_terminal_set_colors(terminal_.get(), &foreground, &background, palette, G_N_ELEMENTS(palette));
    vte_terminal_set_color_cursor(terminal_.get(), &caret);
    vte_terminal_set_color_highlight(terminal_.get(), &selection);

    if (GtkWidget* parent = gtk_widget_get_parent(widget())) {
        if (!marginCss_) marginCss_.reset(gtk_css_provider_new());
        if (parent != themedParent_) {
            if (themedParent_) {
                gtk_style_context_remove_provider(gtk_widget_get_style_context(themedParent_),
                                                  GTK_STYLE_PROVIDER(marginCss_.get()));
                g_object_remove_weak_pointer(G_OBJECT(themedParent_), reinterpret_cast<gpointer*>(&themedParent_));
            }
            themedParent_ = parent;
            g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&themedParent_));
            gtk_style_context_add_provider(gtk_widget_get_style_context(parent), GTK_STYLE_PROVIDER(marginCss_.get()),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        }
        const std::string css = "* { background-color: " + theme.background.css() + "; }";
        gtk_css_provider_load_from_data(marginCss_.get(), css.c_str(), -1);
    }
    gtk_widget_queue_draw(widget());
}

void BrivaneTerminalView::feed(std::string_view bytes) {
    vte_terminal_feed(terminal_.get(), bytes.data(), static_cast<gssize>(bytes.size()));
}

std::string BrivaneTerminalView::text() const {
    GCharPtr text(vte_terminal_get_text(terminal_.get(), nullptr, nullptr, nullptr));
    return text ? std::string(text.get()) : std::string();
}

std::optional<std::string> BrivaneTerminalView::linkUri(const std::string& text) {
    // GLib lets blanks through in a host name; a URL never holds raw blanks or controls.
    const bool blank = std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
    if (text.empty() || blank || !g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
    return text;
}

void BrivaneTerminalView::spawn(const Launch& launch) {
    spawned_ = false;
    pendingSignal_.reset();
    // argv[0] is the executable, the rest what the child sees (its name first).
    std::vector<char*> argv{const_cast<char*>(launch.executable.c_str()), const_cast<char*>(launch.processName.c_str())};
    for (const std::string& a : launch.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envv;
    for (const std::string& e : launch.environment) envv.push_back(const_cast<char*>(e.c_str()));
    envv.push_back(nullptr);

    spawnCancel_.reset(g_cancellable_new());
    vte_terminal_spawn_async(terminal_.get(), VTE_PTY_DEFAULT, nullptr, argv.data(), envv.data(), G_SPAWN_FILE_AND_ARGV_ZERO,
                             nullptr, nullptr, nullptr, -1, spawnCancel_.get(), onSpawned,
                             new SpawnContext{alive_, this});
}

void BrivaneTerminalView::onSpawned(VteTerminal*, GPid pid, GError* error, gpointer data) {
    std::unique_ptr<SpawnContext> context(static_cast<SpawnContext*>(data));
    if (context->alive.expired()) return;
    BrivaneTerminalView& view = *context->view;
    if (error) {
        view.feed(std::string("Can't start ssh: ") + error->message + "\r\n");
        view.childExited(kCannotStart);
        return;
    }
    view.pid_ = pid;
    view.spawned_ = true;
    if (auto signal = std::exchange(view.pendingSignal_, std::nullopt)) ::kill(pid, *signal);
}

void BrivaneTerminalView::signalChild(int signal) {
    if (pid_ > 0)
        ::kill(pid_, signal);
    else
        pendingSignal_ = signal;  // sent once the spawn has completed
}

void BrivaneTerminalView::contentsChanged() {
    if (!spawned_) return;
    // Once a run has shown something, every change is activity: keep this path cheap.
    if (gotData() || screenShowsSomething()) outputArrived();
}

bool BrivaneTerminalView::screenShowsSomething() const {
    const std::string shown = text();
    return shown.find_first_not_of(" \t\r\n") != std::string::npos;
}

bool BrivaneTerminalView::openLinkAt(double x, double y) {
    GCharPtr hyperlink(vte_terminal_check_hyperlink_at(terminal_.get(), x, y));
    std::string target;
    if (hyperlink) {
        target = hyperlink.get();
    } else {
        int tag = -1;
        GCharPtr match(vte_terminal_check_match_at(terminal_.get(), x, y, &tag));
        if (!match) return false;
        target = match.get();
    }
    if (auto uri = linkUri(target)) g_app_info_launch_default_for_uri(uri->c_str(), nullptr, nullptr);
    return true;
}

}  // namespace brivane
