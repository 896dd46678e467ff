// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's terminal view: a VTE terminal that runs ssh for a terminal session, in the
// application's colours (following the light or dark appearance), opening web and mail links on
// Ctrl+click with the desktop's default handler and showing a link's target as its tooltip.
// Shift+Ctrl+C and Shift+Ctrl+V copy and paste, as does the right-click menu; the middle button
// pastes the primary selection. VTE has no first-output hook: output counts from
// `contents-changed` once the spawn has completed and the screen shows more than our own reset;
// the same signal and the keys the user sends keep the time of last activity. Keys typed while
// a run starts reach that run.
#include <gtk/gtk.h>
#include <vte/vte.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/GObjectPtr.h"
#include "sessions/ssh/TerminalEngine.h"

namespace brivane {

class BrivaneTerminalView : public TerminalEngine {
public:
    explicit BrivaneTerminalView(Clock clock = {});
    ~BrivaneTerminalView() override;

    // The VTE widget; the view holds a reference for its whole life.
    GtkWidget* widget() const { return GTK_WIDGET(terminal_.get()); }
    // Applies the colours of the current appearance; the widget's parent gets the background
    // colour too, so a margin around the terminal has its colour.
    void applyTheme();
    void feed(std::string_view bytes) override;
    void reset() override;
    // The visible text of the terminal.
    std::string text() const;

    // The address to open for a link's target: an absolute http, https or mailto URI, with every
    // byte outside printable ASCII percent-encoded (so nothing in it can pass for another text);
    // none for anything else.
    static std::optional<std::string> linkUri(const std::string& target);
    // What the link at (x, y) of the widget opens, as its tooltip shows it; none where there is
    // no link or it opens nothing.
    std::optional<std::string> linkAt(double x, double y) const;

protected:
    void spawn(const Launch& launch) override;
    void signalChild(int signal) override;

private:
    static void onSpawned(VteTerminal* terminal, GPid pid, GError* error, gpointer data);
    void contentsChanged();
    void userTyped(std::string_view text);
    bool screenShowsSomething() const;
    // The target of the link under (x, y), as the output gave it: an OSC 8 hyperlink, else a
    // matched address.
    std::optional<std::string> targetAt(double x, double y) const;
    // The link under the pointer, when Ctrl is held: opened, and the click is ours.
    bool openLinkAt(double x, double y);
    void addClipboard();
    void showMenu(double x, double y);
    // Adds an event controller that calls into this view; it is removed with the view.
    void addController(GtkEventController* controller);

    GObjectPtr<VteTerminal> terminal_;
    GtkWidget* themedParent_ = nullptr;  // the parent that has the margin's style
    GObjectPtr<GSimpleActionGroup> actions_;
    GtkWidget* menu_ = nullptr;  // the right-click menu, a child of the terminal once first shown
    // Handlers on objects that may outlive this view (the widget can be held elsewhere).
    std::vector<gulong> terminalHandlers_;
    std::vector<GtkEventController*> controllers_;  // owned by the widget
    gulong darkHandler_ = 0;
    GPid pid_ = -1;
    bool spawned_ = false;
    std::optional<int> pendingSignal_;
    // What the user typed while the run's terminal was being made; sent to the run once it is.
    std::string earlyInput_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brivane
