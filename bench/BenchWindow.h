// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window over a bench model, shown under a display, and the time from a change to the
// frame that shows it: the window is let go quiet first, so the frame clock never holds the
// frame back for pacing, and the time ends when the frame clock reports the frame painted.
#include <adwaita.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <time.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "app/views/WindowViews.h"
#include "bench/BenchModel.h"
#include "core/model/MenuCommands.h"

namespace brivane::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The processor time the whole process has used, in milliseconds: on a machine busy with other
// work it grows far less than the wall clock while this process waits for a processor.
inline double processorMs() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// Runs the default main context until `done` or `limit`.
inline bool iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, FALSE) || (g_usleep(200), true);
    return done();
}

class BenchWindow {
public:
    // GTK, gtkmm and libadwaita, set up once before the model is made.
    static void initDisplay() {
        gtk_init();
        Gtk::init_gtkmm_internals();
        adw_init();
    }

    // `install` adds views (a kind of tab's, say) before the window is attached and shown.
    BenchWindow(AppModel& model, AppLock& lock, const std::function<void(WindowViews&, MainWindow&)>& install = {}) {
        window_ = std::make_unique<MainWindow>(lock);
        commands_ = std::make_unique<MenuCommands>(model, lock);
        if (install) install(views_, *window_);
        window_->attach(model, views_, *commands_);
        window_->signal_realize().connect([this] {
            GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_->gobj()));
            g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                auto* bench = static_cast<BenchWindow*>(self);
                ++bench->frames_;
                bench->lastPaint_ = Clock::now();
                bench->paintProcessor_ = processorMs();
            }), this);
        });
        window_->present();
        iterateUntil([this] { return frames_ > 0; });
    }
    ~BenchWindow() {
        window_->set_visible(false);
        window_.reset();
        commands_.reset();
    }

    MainWindow& window() { return *window_; }

    // Milliseconds from `change` to the end of the frame that paints it (`painted`, -1 when no
    // frame came), and of it the change itself: the model and the list models (`changed`).
    struct Paint {
        double changed = 0;
        double painted = 0;
        double processor = 0;  // processor time from the change to the painted frame
    };
    Paint timeToPaint(const std::function<void()>& change) {
        quiet();
        const long before = frames_;
        const double cpu = processorMs();
        const auto start = Clock::now();
        change();
        const auto changed = Clock::now();
        if (!iterateUntil([&] { return frames_ > before; }, std::chrono::seconds(5)))
            return {msBetween(start, changed), -1, processorMs() - cpu};
        return {msBetween(start, changed), msBetween(start, lastPaint_), paintProcessor_ - cpu};
    }

    // Waits until no frame came for a while, so that the next one is not paced.
    void quiet() {
        iterateUntil([this] { return frames_ > 0 && msBetween(lastPaint_, Clock::now()) > 60; });
    }

private:
    WindowViews views_;
    std::unique_ptr<MenuCommands> commands_;
    std::unique_ptr<MainWindow> window_;
    long frames_ = 0;
    Clock::time_point lastPaint_;
    double paintProcessor_ = 0;
};

}  // namespace brivane::bench
