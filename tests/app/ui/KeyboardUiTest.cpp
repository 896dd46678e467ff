// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven from the keyboard, with the shortcuts as the application registers
// them, typed on the X server with xdotool: what a keyboard sends for a shortcut with Shift
// (Shift+\ arrives as "|", Shift+L as "L") must reach the command.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/EditorViews.h"
#include "app/MainWindow.h"
#include "app/pages/KeyViews.h"
#include "app/Shortcuts.h"
#include "app/ui/Xdo.h"
#include "app/views/InspectorColumn.h"
#include "app/views/SessionPanes.h"
#include "app/views/SidebarView.h"
#include "core/model/MenuCommands.h"
#include "core/util/GObjectPtr.h"
#include "support/ModelFixture.h"
#include "support/NextFrames.h"
#include "support/ShownMainWindow.h"
#include "support/WidgetTree.h"
#include "support/WindowShots.h"

namespace brivane {
namespace {

using test::runMainLoopUntil;

// A shortcut in GTK's notation ("<Control><Shift>backslash") as xdotool types it
// ("ctrl+shift+backslash"): the key with those modifiers held, as a user presses it.
std::string typed(const std::string& accel) {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    EXPECT_TRUE(gtk_accelerator_parse(accel.c_str(), &key, &modifiers)) << accel;
    std::string keys;
    if (modifiers & GDK_CONTROL_MASK) keys += "ctrl+";
    if (modifiers & GDK_SHIFT_MASK) keys += "shift+";
    if (modifiers & GDK_ALT_MASK) keys += "alt+";
    return keys + gdk_keyval_name(key);
}

class KeyboardUiTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        if (const std::string missing = test::xdotoolMissing(); !missing.empty()) GTEST_SKIP() << missing;
        application_ = application();
        ASSERT_TRUE(application_);
        for (const char* name : {"quit", "preferences"})
            application_->add_action(name, [this, name] { activated_.push_back(std::string("app.") + name); });
    }
    void TearDown() override {
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
        if (window_) window_->unset_application();
        window_.close();
        if (application_)
            for (const char* name : {"quit", "preferences"}) application_->remove_action(name);
        ModelFixture::TearDown();
    }

    // One for the whole run: an application stays exported on the bus once registered.
    static Glib::RefPtr<Gtk::Application> application() {
        static Glib::RefPtr<Gtk::Application> made = [] {
            auto app = Gtk::Application::create("io.brivane.KeyboardTest", Gio::Application::Flags::NON_UNIQUE);
            if (!app->register_application()) return Glib::RefPtr<Gtk::Application>();
            installShortcuts(*app);
            return app;
        }();
        return made;
    }

    MainWindow& show(int width = 0, int height = 0) {
        MainWindow& window = window_.show(*model_, lock(), views_, width, height);
        window.set_application(application_);
        EXPECT_TRUE(runMainLoopUntil([&] { return window.get_mapped() && window.panes()->get_width() > 400; }));
        EXPECT_TRUE(test::nextFrames(window));
        return window;
    }
    // Types the keys (xdotool's names, separated by spaces) over the session panes; returns once
    // the window has handled them.
    void type(const std::string& keys) {
        std::vector<std::string> each;
        for (std::size_t at = 0; at < keys.size();) {
            const std::size_t end = std::min(keys.find(' ', at), keys.size());
            each.push_back(keys.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_TRUE(test::typeKeys(*window_, GTK_WIDGET(window_->panes()->gobj()), each)) << keys;
    }

    Glib::RefPtr<Gtk::Application> application_;
    WindowViews views_;
    test::ShownMainWindow window_;
    std::vector<std::string> activated_;
};

TEST_F(KeyboardUiTest, SplitRightAndCloseSplitComeFromTheKeyboard) {
    AppModel& model = startModel();
    show();
    model.show(TabKind::keys());
    model.show(TabKind::help());
    type("ctrl+shift+backslash");
    EXPECT_TRUE(model.isSplit()) << "Shift+Ctrl+\\ splits";
    type("ctrl+shift+alt+backslash");
    EXPECT_FALSE(model.isSplit()) << "Shift+Ctrl+Alt+\\ closes the split";
}

// Split from the keyboard with the SSH keys page on the left: each pane keeps what it shows
// within its half, and a page wider than that scrolls sideways.
TEST_F(KeyboardUiTest, InASplitTheKeysPageStaysInItsHalf) {
    AppModel& model = startModel();
    addKeyViews(views_, std::make_shared<test::FakeFilePanels>());
    MainWindow& window = show(900, 640);
    model.show(TabKind::keys());
    const TabId keys = *model.activeTab;
    model.show(TabKind::help());
    type("ctrl+shift+backslash");
    ASSERT_TRUE(model.isSplit());
    ASSERT_EQ(model.activeTab, keys) << "the keys page stays on the left";
    ASSERT_TRUE(test::nextFrames(window));
    test::saveShots(window, "keys-split");

    SessionPanes& panes = *window.panes();
    GtkWidget* left = GTK_WIDGET(panes.host(keys)->gobj());
    EXPECT_TRUE(test::fitsItsWidth(left)) << "the page is given less than its minimum width";
    // What shows of the page ends at the divider.
    GtkWidget* page = test::find(left, "keys-view");
    ASSERT_TRUE(page);
    GtkWidget* shownPart = gtk_widget_get_ancestor(page, GTK_TYPE_SCROLLED_WINDOW);
    if (!shownPart || !gtk_widget_is_ancestor(shownPart, left)) shownPart = page;
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(shownPart, GTK_WIDGET(panes.gobj()), &bounds));
    EXPECT_LE(bounds.origin.x + bounds.size.width, panes.divider().get_allocation().get_x() + 0.5);
}

// An editor opens with its first field focused: what the user types lands there, for a new
// connection as for a saved one opened with Shift+Ctrl+E.
TEST_F(KeyboardUiTest, AnEditorTakesWhatIsTypedInItsFirstField) {
    AppModel& model = startModel();
    addEditorViews(views_, lock());
    const Conn saved = addConn(kLocalDocId, "db");
    MainWindow& window = show();
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* editor;
    };
    const Case cases[] = {
        {"saved connection, Shift+Ctrl+E",
         [&] {
             model.selection = saved.id;
             model.publish(AppModel::Field::selection);
             type("ctrl+shift+e");
         },
         "connection-editor"},
        {"new connection", [&] { window.activate_action("cmd.new-connection", Glib::Variant<Glib::ustring>::create("ssh")); },
         "connection-editor"},
        {"new credential", [&] { window.activate_action("cmd.new-credential", Glib::Variant<Glib::ustring>::create("")); },
         "credential-editor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        GtkWidget* editor = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] {
            editor = test::find(GTK_WIDGET(window.inspector()->gobj()), c.editor);
            return editor && window.inspector()->get_child_revealed();
        }));
        type("w e b");
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(test::find(editor, "display-name"))), "web");
        model.editing.reset();
        model.publish(AppModel::Field::editing);
        ASSERT_TRUE(runMainLoopUntil([&] { return !window.inspector()->get_child_revealed(); }));
    }
}

// Every command's shortcut, typed, activates that command and no other; the commands only record
// here, so that none of them opens a dialog or locks the test's workspaces.
TEST_F(KeyboardUiTest, EveryShortcutTypedReachesItsCommand) {
    startModel();
    MainWindow& window = show();
    auto recording = Gio::SimpleActionGroup::create();
    for (const MenuCommands::Shortcut& shortcut : MenuCommands::shortcuts()) {
        Glib::ustring name;
        Glib::VariantBase target;
        Gio::Action::parse_detailed_name_variant(shortcut.action, name, target);
        if (recording->lookup_action(name)) continue;
        auto record = [this, name](const Glib::VariantBase& parameter) {
            GCharPtr detailed(g_action_print_detailed_name(name.c_str(), const_cast<GVariant*>(parameter.gobj())));
            activated_.push_back(detailed.get());
        };
        if (target)
            recording->add_action_with_parameter(name, target.get_type(), record);
        else
            recording->add_action(name, [record] { record({}); });
    }
    window.insert_action_group(MenuCommands::kPrefix, recording);

    std::vector<std::pair<std::string, std::string>> cases{{"<Control>comma", "app.preferences"},
                                                           {"<Control><Shift>q", "app.quit"}};
    for (const MenuCommands::Shortcut& shortcut : MenuCommands::shortcuts())
        for (const std::string& accel : shortcut.accels) cases.emplace_back(accel, shortcut.action);
    for (const auto& [accel, action] : cases) {
        SCOPED_TRACE(accel);
        activated_.clear();
        type(typed(accel));
        EXPECT_EQ(activated_, std::vector<std::string>{action});
    }

    // F9 is the window's own: it hides the sidebar and shows it again.
    Gtk::Widget* sidebar = window.sidebar();
    for (const bool shown : {false, true}) {
        type("F9");
        EXPECT_EQ(sidebar->get_parent()->get_visible(), shown);
    }
}

}  // namespace
}  // namespace brivane
