// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/files/FilesUi.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/sessions/files/FileRow.h"
#include "support/MainLoop.h"
#include "support/WidgetTree.h"

// Last: Xlib defines a macro named Status.
#include <gdk/x11/gdkx.h>
#undef Status

namespace brivane::test {

using namespace std::chrono_literals;

std::vector<std::string> tableNames(GtkWidget* pane) {
    GListModel* model = G_LIST_MODEL(gtk_column_view_get_model(GTK_COLUMN_VIEW(find(pane, "table"))));
    std::vector<std::string> names;
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
        GObject* item = G_OBJECT(g_list_model_get_item(model, i));
        names.push_back(FileRow::of(item)->item().name);
        g_object_unref(item);
    }
    return names;
}

GtkWidget* labelWithText(GtkWidget* root, const std::string& text) {
    if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) return root;
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = labelWithText(c, text)) return found;
    return nullptr;
}

namespace {

// Runs a program and waits for it while the main loop runs, so the window answers meanwhile.
void runTool(const std::vector<std::string>& argv) {
    GPid pid = 0;
    Glib::spawn_async("", argv, Glib::SpawnFlags::SEARCH_PATH | Glib::SpawnFlags::DO_NOT_REAP_CHILD, {}, &pid);
    bool done = false;
    Glib::signal_child_watch().connect([&](GPid, int) { done = true; }, pid);
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
}

}  // namespace

void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    runTool(argv);
    runMainLoopFor(300ms);
}

std::vector<std::string> xdoPoint(Gtk::Window& window, GtkWidget* widget, int dx, int dy) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(window.gobj()), &bounds));
    double sx = 0;
    double sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &sx, &sy);
    return {"--window", windowId(window), std::to_string(int(bounds.origin.x + bounds.size.width / 2 + sx) + dx),
            std::to_string(int(bounds.origin.y + bounds.size.height / 2 + sy) + dy)};
}

std::string windowId(Gtk::Window& window) {
    return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj()))));
}

std::string xdotoolMissing() {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return "needs an X display";
    if (Glib::find_program_in_path("xdotool").empty()) return "xdotool is not installed";
    return {};
}

}  // namespace brivane::test
