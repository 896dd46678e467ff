// SPDX-License-Identifier: GPL-3.0-or-later
// The anchor of the start-up timings: a bare gtkmm + libadwaita application window of the main
// window's size, started like Brivane (an application id on the session bus, files accepted) and
// timed the same way: it prints `first-frame-monotonic-ns <n>` after its first painted frame
// and quits.
#include <adwaita.h>
#include <gtkmm.h>

#include <cstdio>
#include <ctime>

namespace {

class BareApplication : public Gtk::Application {
public:
    BareApplication() : Gtk::Application("io.brivane.BenchBareWindow", Gio::Application::Flags::HANDLES_OPEN) {}

protected:
    void on_startup() override {
        Gtk::Application::on_startup();
        adw_init();
    }
    void on_activate() override {
        window_.set_title("Bare");
        window_.set_default_size(1100, 720);
        window_.set_child(label_);
        add_window(window_);
        window_.signal_realize().connect([this] {
            GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_.gobj()));
            afterPaint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer self) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-frame-monotonic-ns %lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                auto* app = static_cast<BareApplication*>(self);
                g_signal_handler_disconnect(c, app->afterPaint_);
                Glib::signal_idle().connect_once([app] { app->quit(); });
            }), this);
        });
        window_.present();
    }
    void on_open(const type_vec_files&, const Glib::ustring&) override { on_activate(); }

private:
    Gtk::ApplicationWindow window_;
    Gtk::Label label_{"Bare window"};
    gulong afterPaint_ = 0;
};

}  // namespace

int main(int argc, char** argv) { return Glib::make_refptr_for_instance<BareApplication>(new BareApplication())->run(argc, argv); }
