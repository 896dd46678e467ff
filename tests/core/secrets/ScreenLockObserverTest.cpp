// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/ScreenLockObserver.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "support/MainLoop.h"
#include "core/util/GObjectPtr.h"

namespace brivane {
namespace {

// The single session object path that the fake logind returns for every method call.
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

// Introspection data for the two Manager methods that the fake answers.
const char* kManagerXml = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
</node>)";

// A private message bus that plays both the session and the system bus, with a stand-in for
// logind that places every process in one session.
class ScreenLockObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GCharPtr owns the path string returned by g_find_program_in_path; when dbus-daemon is
        // not found the test is skipped.
        if (!GCharPtr(g_find_program_in_path("dbus-daemon"))) GTEST_SKIP() << "dbus-daemon is not installed";
        // g_test_dbus_up points DBUS_SESSION_BUS_ADDRESS at the private bus, so any earlier value
        // is saved here and put back in TearDown.
        const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        previousAddress_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        address_ = g_test_dbus_get_bus_address(bus_);

        GError* raw = nullptr;
        // As a message bus connection, peer_ registers with the bus, so it can own names and have
        // its signals routed to the observer's separate connections.
        auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        peer_ = adopt(g_dbus_connection_new_for_address_sync(address_.c_str(), flags, nullptr, nullptr, &raw));
        GErrorPtr error(raw);
        ASSERT_TRUE(peer_) << (error ? error->message : "");
    }

    // Teardown runs in dependency order: the object registration and the name are released while
    // peer_ is still open, then the connection is dropped, and only then is the bus stopped.
    void TearDown() override {
        if (registration_) g_dbus_connection_unregister_object(peer_.get(), registration_);
        if (nameId_) g_bus_unown_name(nameId_);
        peer_.reset();
        if (bus_) {
            g_test_dbus_down(bus_);
            g_object_unref(bus_);
        }
        if (previousAddress_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
    }

    // Registers a Manager object whose handler ignores the method and its arguments and always
    // returns kSessionPath. It then takes the well-known logind name and spins the loop until the
    // acquired callback fires, so the name is owned before any observer looks it up.
    void startFakeLogind() {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
        // Only method_call is set; there are no property getters or setters. The table is static
        // because the registration keeps a pointer to it.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer) {
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
            },
            nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(peer_.get(), "/org/freedesktop/login1", node->interfaces[0],
                                                          &vtable, nullptr, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        bool owned = false;
        nameId_ = g_bus_own_name_on_connection(
            peer_.get(), "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr, &owned,
            nullptr);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return owned; }, test::kSlowWait));
    }

    // A null destination broadcasts the signal. The flush puts it on the bus before the caller
    // goes on, so signals sent one after another keep their order.
    void emit(const char* path, const char* interface, const char* member, GVariant* parameters) {
        g_dbus_connection_emit_signal(peer_.get(), nullptr, path, interface, member, parameters, nullptr);
        g_dbus_connection_flush_sync(peer_.get(), nullptr, nullptr);
    }

    void emitScreenSaver(const char* interface, bool active) {
        emit("/org/freedesktop/ScreenSaver", interface, "ActiveChanged", g_variant_new("(b)", active));
    }

    // Builds a PropertiesChanged signal for the Session interface whose changed map holds only
    // LockedHint.
    void emitLockedHint(const char* path, bool hint) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(hint));
        emit(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
             g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr));
    }

    // Emits until one lock is reported: the observer's match rules reach the bus on their own
    // connection, so the first signals may pass before it listens.
    bool emitUntilReported(const std::function<void()>& emitOne, const int& count) {
        // Each round emits one signal and waits up to 50 ms for count to rise. Rounds repeat until
        // the count changes or kSlowWait runs out.
        const int before = count;
        const auto deadline = std::chrono::steady_clock::now() + test::kSlowWait;
        while (count == before && std::chrono::steady_clock::now() < deadline) {
            emitOne();
            test::runMainLoopUntil([&] { return count > before; }, std::chrono::milliseconds(50));
        }
        return count > before;
    }

    GTestDBus* bus_ = nullptr;
    std::string address_;
    std::optional<std::string> previousAddress_;
    GObjectPtr<GDBusConnection> peer_;
    guint registration_ = 0;
    guint nameId_ = 0;
};

TEST_F(ScreenLockObserverTest, ScreenSaversActivatingReportALock) {
    int locks = 0;
    // Only a session bus address is given and the system address is empty. The test waits until
    // watching() reports 2 before it emits anything.
    ScreenLockObserver observer([&] { ++locks; }, {address_, ""});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return observer.watching() == 2; }, test::kSlowWait));

    for (const char* saver : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
        SCOPED_TRACE(saver);
        ASSERT_TRUE(emitUntilReported([&] { emitScreenSaver(saver, true); }, locks));
        // Signals from one sender arrive in order: when the second lock is seen, the
        // deactivation before it was seen too and did not count.
        const int before = locks;
        emitScreenSaver(saver, false);
        emitScreenSaver(saver, true);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return locks > before; }, test::kSlowWait));
        // The extra 100 ms gives any further, wrongly counted lock time to arrive before the exact
        // count is checked.
        test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(locks, before + 1);
    }
}

TEST_F(ScreenLockObserverTest, LogindLockAndLockedHintOfOurSessionReportALock) {
    startFakeLogind();
    int locks = 0;
    // Only the system bus is given here. The fake logind is started first so that the observer's
    // session lookup resolves to kSessionPath.
    ScreenLockObserver observer([&] { ++locks; }, {"", address_});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return observer.watching() == 2; }, test::kSlowWait));

    ASSERT_TRUE(emitUntilReported([&] { emit(kSessionPath, "org.freedesktop.login1.Session", "Lock", nullptr); }, locks));
    const int before = locks;
    // None of the next three signals may count: a Lock of session _32, a LockedHint of true on
    // _32, and a LockedHint of false on our own session. Only the final LockedHint of true on our
    // session adds one.
    emit("/org/freedesktop/login1/session/_32", "org.freedesktop.login1.Session", "Lock", nullptr);
    emitLockedHint("/org/freedesktop/login1/session/_32", true);
    emitLockedHint(kSessionPath, false);
    emitLockedHint(kSessionPath, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return locks > before; }, test::kSlowWait));
    test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(locks, before + 1);
}

TEST(ScreenLockObserver, MissingBusesAreNotAnError) {
    int locks = 0;
    {
        // Both addresses point to sockets that do not exist, so neither connection can be made.
        ScreenLockObserver observer([&] { ++locks; }, {"unix:path=/nonexistent/bus", "unix:path=/nonexistent/system"});
        test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(200));
        // After 200 ms of loop time no watch has been set up, and building the observer did not
        // throw.
        EXPECT_EQ(observer.watching(), 0);
    }
    // Spins the loop again after the observer is destroyed, so that any pending callback would
    // show up as a lock.
    test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(locks, 0);
}

}  // namespace
}  // namespace brivane
