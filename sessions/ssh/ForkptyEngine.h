// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A terminal without a screen: the child runs under a pseudo-terminal made with forkpty, its
// output is read on the GLib main context and kept as text. For tests and headless runs of the
// terminal session; the desktop uses the VTE view.
#include <glib.h>
#include <sys/types.h>

#include <string>

#include "sessions/ssh/TerminalEngine.h"

namespace brivane {

class ForkptyEngine : public TerminalEngine {
public:
    explicit ForkptyEngine(Clock clock = {});
    ~ForkptyEngine() override;

    void feed(std::string_view bytes) override;
    // Types bytes into the child, as a key press would.
    void send(std::string_view bytes);
    // Everything fed and received so far.
    const std::string& text() const { return text_; }
    pid_t pid() const { return pid_; }

protected:
    void spawn(const Launch& launch) override;
    void signalChild(int signal) override;

private:
    static gboolean onReadable(gint fd, GIOCondition condition, gpointer self);
    static void onChildExit(GPid pid, gint status, gpointer self);
    // Reads what the pty holds now; false once it is at its end.
    bool drain();
    void closePty();

    std::string text_;
    pid_t pid_ = -1;
    int master_ = -1;
    guint readSource_ = 0;
    guint childSource_ = 0;
};

}  // namespace brivane
