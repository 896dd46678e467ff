// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/terminal/BrivaneTerminalView.h"

#include <adwaita.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

#include "app/SignalHandler.h"
#include "app/sessions/terminal/TerminalTheme.h"
#include "app/sessions/terminal/VteLibrary.h"
#include "core/util/GObjectPtr.h"

namespace brivane {
namespace {

// Views are made only once VTE has loaded (TerminalSessionMaker checks).
const VteLibrary& vte() { return *VteLibrary::get(); }

// PCRE2_MULTILINE; VTE's regexes are PCRE2 patterns.
constexpr guint32 kPcre2Multiline = 0x00000400u;
// The addresses matched in plain output: only what a link may open.
constexpr const char* kUrlPattern = R"((?:https?://|mailto:)[^\s<>"'`]*[^\s<>"'`.,;:!?)\]])";
constexpr const char* kFont = "Monospace 12";
// The caret until the theme is applied again (by the tab's host).
constexpr GdkRGBA kSystemBlue{0x35 / 255.0f, 0x84 / 255.0f, 0xe4 / 255.0f, 1};

GdkRGBA rgba(TerminalTheme::Rgb colour) {
    return {colour.red() / 255.0f, colour.green() / 255.0f, colour.blue() / 255.0f, 1};
}

// One compiled address pattern for every terminal: each compiled copy would hold its own
// matching code.
VteRegex* urlRegex() {
    static VteRegex* const regex = [] {
        GError* error = nullptr;
        VteRegex* made = vte().vte_regex_new_for_match(kUrlPattern, -1, kPcre2Multiline, &error);
        GErrorPtr owned(error);
        return made;
    }();
    return regex;
}

// The background colour of the terminals' hosts, one style for all of them: a provider per
// terminal would give each host a style cascade of its own.
constexpr const char* kMarginClass = "terminal-margin";

void styleMargins(const TerminalTheme& theme) {
    static GtkCssProvider* const provider = [] {
        GtkCssProvider* made = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(made),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return made;
    }();
    static std::string loaded;
    std::string css = std::string(".") + kMarginClass + " { background-color: " + theme.background.css() + "; }";
    if (css == loaded) return;
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
    loaded = std::move(css);
}

// What the spawn callback needs to find its view, if that still exists.
struct SpawnContext {
    std::weak_ptr<int> alive;
    BrivaneTerminalView* view;
};

}  // namespace

BrivaneTerminalView::BrivaneTerminalView(Clock clock) : TerminalEngine(std::move(clock)) {
    terminal_.reset(vte().terminal(g_object_ref_sink(vte().vte_terminal_new())));
    gtk_widget_set_hexpand(widget(), TRUE);
    gtk_widget_set_vexpand(widget(), TRUE);
    gtk_widget_set_size_request(widget(), 200, 100);
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string(kFont), pango_font_description_free);
    vte().vte_terminal_set_font(terminal_.get(), font.get());
    applyTheme();
    vte().vte_terminal_set_color_cursor(terminal_.get(), &kSystemBlue);
    vte().vte_terminal_set_allow_hyperlink(terminal_.get(), TRUE);
    vte().vte_terminal_set_mouse_autohide(terminal_.get(), TRUE);

    if (VteRegex* regex = urlRegex()) {
        const int tag = vte().vte_terminal_match_add_regex(terminal_.get(), regex, 0);
        vte().vte_terminal_match_set_cursor_name(terminal_.get(), tag, "pointer");
    }

    // connectSignal's closures hold their own copy of `this`: only the ids remove them.
    terminalHandlers_.push_back(connectSignal(terminal_.get(), "contents-changed", [this] { contentsChanged(); }));
    terminalHandlers_.push_back(g_signal_connect(
        terminal_.get(), "commit", G_CALLBACK(+[](VteTerminal*, gchar* text, guint size, gpointer self) {
            static_cast<BrivaneTerminalView*>(self)->userTyped(std::string_view(text, size));
        }),
        this));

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
    addController(GTK_EVENT_CONTROLLER(click));

    gtk_widget_set_has_tooltip(widget(), TRUE);
    g_signal_connect(terminal_.get(), "query-tooltip",
                     G_CALLBACK(+[](GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                    gpointer self) -> gboolean {
                         if (keyboard) return FALSE;
                         const auto uri = static_cast<BrivaneTerminalView*>(self)->linkAt(x, y);
                         if (!uri) return FALSE;
                         gtk_tooltip_set_text(tooltip, uri->c_str());
                         return TRUE;
                     }),
                     this);

    addClipboard();
    darkHandler_ = connectSignal(adw_style_manager_get_default(), "notify::dark", [this] { applyTheme(); });
}

BrivaneTerminalView::~BrivaneTerminalView() {
    g_signal_handler_disconnect(adw_style_manager_get_default(), darkHandler_);
    for (gulong handler : terminalHandlers_) g_signal_handler_disconnect(terminal_.get(), handler);
    g_signal_handlers_disconnect_by_data(terminal_.get(), this);
    // The gestures, shortcuts and actions call into this view: they go with it, whoever holds the widget.
    for (GtkEventController* controller : controllers_) gtk_widget_remove_controller(widget(), controller);
    gtk_widget_insert_action_group(widget(), "terminal", nullptr);
    if (menu_) gtk_widget_unparent(menu_);
    if (themedParent_) {
        gtk_widget_remove_css_class(themedParent_, kMarginClass);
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
    vte().vte_terminal_set_colors(terminal_.get(), &foreground, &background, palette, G_N_ELEMENTS(palette));
    vte().vte_terminal_set_color_cursor(terminal_.get(), &caret);
    vte().vte_terminal_set_color_highlight(terminal_.get(), &selection);

    if (GtkWidget* parent = gtk_widget_get_parent(widget())) {
        styleMargins(theme);
        if (parent != themedParent_) {
            if (themedParent_) {
                gtk_widget_remove_css_class(themedParent_, kMarginClass);
                g_object_remove_weak_pointer(G_OBJECT(themedParent_), reinterpret_cast<gpointer*>(&themedParent_));
            }
            themedParent_ = parent;
            g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&themedParent_));
            gtk_widget_add_css_class(parent, kMarginClass);
        }
    }
    gtk_widget_queue_draw(widget());
}

void BrivaneTerminalView::feed(std::string_view bytes) {
    vte().vte_terminal_feed(terminal_.get(), bytes.data(), static_cast<gssize>(bytes.size()));
}

void BrivaneTerminalView::reset() {
    // At once: a reset fed as output is taken up later, and then drops the keys typed meanwhile.
    vte().vte_terminal_reset(terminal_.get(), TRUE, TRUE);
}

std::string BrivaneTerminalView::text() const {
    GCharPtr text(vte().vte_terminal_get_text(terminal_.get(), nullptr, nullptr, nullptr));
    return text ? std::string(text.get()) : std::string();
}

std::optional<std::string> BrivaneTerminalView::linkUri(const std::string& target) {
    // GLib lets blanks through in a host name; a URL never holds raw blanks or controls.
    const bool blank =
        std::any_of(target.begin(), target.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
    if (target.empty() || blank) return std::nullopt;
    // Bytes beyond ASCII (bidirectional overrides, look-alike letters) are shown and opened
    // percent-encoded, so the address reads as what it is.
    std::string uri;
    for (unsigned char c : target) {
        if (c < 0x80) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    const char* scheme = g_uri_peek_scheme(uri.c_str());
    const std::string_view name = scheme ? scheme : "";
    if (name != "http" && name != "https" && name != "mailto") return std::nullopt;
    GError* error = nullptr;
    std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, &error),
                                                         g_uri_unref);
    GErrorPtr owned(error);
    if (!parsed) return std::nullopt;
    const char* host = g_uri_get_host(parsed.get());
    if (name != "mailto" && (!host || !*host)) return std::nullopt;
    return uri;
}

void BrivaneTerminalView::spawn(const Launch& launch) {
    spawned_ = false;
    earlyInput_.clear();
    pendingSignal_.reset();
    // argv[0] is the executable, the rest what the child sees (its name first).
    std::vector<char*> argv{const_cast<char*>(launch.executable.c_str()), const_cast<char*>(launch.processName.c_str())};
    for (const std::string& a : launch.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envv;
    for (const std::string& e : launch.environment) envv.push_back(const_cast<char*>(e.c_str()));
    envv.push_back(nullptr);

    // Never cancelled: a spawn cancelled after its fork loses the child's id, and nothing would
    // ever reap that child. The callback ends a child whose view has gone instead.
    vte().vte_terminal_spawn_async(terminal_.get(), VTE_PTY_DEFAULT, nullptr, argv.data(), envv.data(), G_SPAWN_FILE_AND_ARGV_ZERO,
                             nullptr, nullptr, nullptr, -1, nullptr, onSpawned, new SpawnContext{alive_, this});
}

void BrivaneTerminalView::onSpawned(VteTerminal* terminal, GPid pid, GError* error, gpointer data) {
    std::unique_ptr<SpawnContext> context(static_cast<SpawnContext*>(data));
    if (context->alive.expired()) {
        if (pid <= 0) return;
        // No session shows this child: it ends. A terminal still alive waits for it; with the
        // terminal gone too, nothing else would.
        ::kill(pid, SIGTERM);
        if (!terminal) g_child_watch_add(pid, +[](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
        return;
    }
    BrivaneTerminalView& view = *context->view;
    if (error) {
        view.earlyInput_.clear();
        view.feed(std::string("Can't start ssh: ") + error->message + "\r\n");
        view.childExited(kCannotStart);
        return;
    }
    view.pid_ = pid;
    view.spawned_ = true;
    if (!view.earlyInput_.empty()) {
        const std::string keys = std::exchange(view.earlyInput_, {});
        vte().vte_terminal_feed_child(view.terminal_.get(), keys.data(), static_cast<gssize>(keys.size()));
    }
    if (auto signal = std::exchange(view.pendingSignal_, std::nullopt)) ::kill(pid, *signal);
}

void BrivaneTerminalView::signalChild(int signal) {
    if (pid_ > 0)
        ::kill(pid_, signal);
    else
        pendingSignal_ = signal;  // sent once the spawn has completed
}

void BrivaneTerminalView::userTyped(std::string_view text) {
    // Until the run's terminal exists the terminal drops what is typed: keep it for the run.
    if (running() && !spawned_ && !vte().vte_terminal_get_pty(terminal_.get())) earlyInput_ += text;
    inputSent();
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

std::optional<std::string> BrivaneTerminalView::targetAt(double x, double y) const {
    if (GCharPtr hyperlink{vte().vte_terminal_check_hyperlink_at(terminal_.get(), x, y)}) return std::string(hyperlink.get());
    int tag = -1;
    if (GCharPtr match{vte().vte_terminal_check_match_at(terminal_.get(), x, y, &tag)}) return std::string(match.get());
    return std::nullopt;
}

std::optional<std::string> BrivaneTerminalView::linkAt(double x, double y) const {
    const auto target = targetAt(x, y);
    return target ? linkUri(*target) : std::nullopt;
}

bool BrivaneTerminalView::openLinkAt(double x, double y) {
    const auto target = targetAt(x, y);
    if (!target) return false;
    // Any other scheme (file, smb, a registered handler) is ignored without a word.
    if (auto uri = linkUri(*target)) g_app_info_launch_default_for_uri(uri->c_str(), nullptr, nullptr);
    return true;
}

void BrivaneTerminalView::addController(GtkEventController* controller) {
    gtk_widget_add_controller(widget(), controller);
    controllers_.push_back(controller);
}

void BrivaneTerminalView::addClipboard() {
    VteTerminal* terminal = terminal_.get();
    actions_.reset(g_simple_action_group_new());
    GObjectPtr<GSimpleAction> copy = adopt(g_simple_action_new("copy", nullptr));
    GObjectPtr<GSimpleAction> paste = adopt(g_simple_action_new("paste", nullptr));
    g_signal_connect(copy.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                         vte().vte_terminal_copy_clipboard_format(vte().terminal(data), VTE_FORMAT_TEXT);
                     }),
                     terminal);
    g_signal_connect(paste.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                         vte().vte_terminal_paste_clipboard(vte().terminal(data));
                     }),
                     terminal);
    // Copy only while there is a selection.
    g_simple_action_set_enabled(copy.get(), FALSE);
    terminalHandlers_.push_back(g_signal_connect(
        terminal, "selection-changed", G_CALLBACK(+[](VteTerminal* selecting, gpointer action) {
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), vte().vte_terminal_get_has_selection(selecting));
        }),
        copy.get()));
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(copy.get()));
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(paste.get()));
    gtk_widget_insert_action_group(widget(), "terminal", G_ACTION_GROUP(actions_.get()));

    // Shift+Ctrl+C and Shift+Ctrl+V are the clipboard's, never ^C or ^V for the server: ours
    // before the terminal sees them, and taken even with nothing to copy.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    for (const auto& [trigger, command] : {std::pair{"<Shift><Control>c", "terminal.copy"},
                                           std::pair{"<Shift><Control>v", "terminal.paste"}}) {
        GtkShortcutAction* action = gtk_callback_action_new(
            +[](GtkWidget* target, GVariant*, gpointer name) -> gboolean {
                gtk_widget_activate_action(target, static_cast<const char*>(name), nullptr);
                return TRUE;
            },
            const_cast<char*>(command), nullptr);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                             gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), action));
    }
    addController(keys);

    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(secondary), GTK_PHASE_CAPTURE);
    g_signal_connect(secondary, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, gint, gdouble x, gdouble y, gpointer self) {
                         gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                         static_cast<BrivaneTerminalView*>(self)->showMenu(x, y);
                     }),
                     this);
    addController(GTK_EVENT_CONTROLLER(secondary));
}

void BrivaneTerminalView::showMenu(double x, double y) {
    // Made on the first right-click: most terminals never show it.
    if (!menu_) {
        GObjectPtr<GMenu> model = adopt(g_menu_new());
        for (const auto& [label, action, accel] : {std::tuple{"Copy", "terminal.copy", "<Shift><Control>c"},
                                                   std::tuple{"Paste", "terminal.paste", "<Shift><Control>v"}}) {
            GObjectPtr<GMenuItem> item = adopt(g_menu_item_new(label, action));
            g_menu_item_set_attribute(item.get(), "accel", "s", accel);
            g_menu_append_item(model.get(), item.get());
        }
        menu_ = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
        gtk_widget_set_name(menu_, "terminal-menu");
        gtk_popover_set_has_arrow(GTK_POPOVER(menu_), FALSE);
        gtk_widget_set_halign(menu_, GTK_ALIGN_START);
        gtk_widget_set_parent(menu_, widget());
        // The menu had the keyboard while open: typing goes on in the terminal once it closes.
        g_signal_connect_swapped(menu_, "closed", G_CALLBACK(gtk_widget_grab_focus), widget());
    }
    const GdkRectangle at{static_cast<int>(x), static_cast<int>(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(menu_), &at);
    gtk_popover_popup(GTK_POPOVER(menu_));
}

}  // namespace brivane
