// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's terminal view: a VTE terminal that runs ssh for a terminal session, in the
// application's colours (following the light or dark appearance), opening links on Ctrl+click
// with the desktop's default handler. VTE has no first-output hook: output counts from
// `contents-changed` once the spawn has completed and the screen shows more than our own
// reset; the same signal and the keys the user sends keep the time of last activity.
#include <gtk/gtk.h>
#include <vte/vte.h>

#include <memory>
#include <optional>
#include <string>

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
    // The visible text of the terminal.
    std::string text() const;

    // The address to open for a link's text: a valid absolute URI, else none.
    static std::optional<std::string> linkUri(const std::string& text);

protected:
    void spawn(const Launch& launch) override;
    void signalChild(int signal) override;

private:
    static void onSpawned(VteTerminal* terminal, GPid pid, GError* error, gpointer data);
    void contentsChanged();
    bool screenShowsSomething() const;
    // The link under the pointer, when Ctrl is held: opened, and the click is ours.
    bool openLinkAt(double x, double y);

    GObjectPtr<VteTerminal> terminal_;
    GtkWidget* themedParent_ = nullptr;
    GObjectPtr<GtkCssProvider> marginCss_;
    gulong darkHandler_ = 0;
    GPid pid_ = -1;
    bool spawned_ = false;
    std::optional<int> pendingSignal_;
    GObjectPtr<GCancellable> spawnCancel_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brivane
