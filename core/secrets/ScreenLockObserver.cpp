// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/ScreenLockObserver.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/util/GObjectPtr.h"

namespace brivane {
namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginSession = "org.freedesktop.login1.Session";
// Both names are subscribed on the session bus, so up to two screen-saver subscriptions exist.
constexpr const char* kScreenSavers[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

// Lets VariantPtr release a GVariant with g_variant_unref when it goes out of scope.
struct VariantUnref {
    void operator()(GVariant* v) const noexcept { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace

// Holds everything the bus callbacks touch. The observer owns it through a shared_ptr, async
// completions hold it weakly, and signal subscriptions get a raw Core* as user data.
struct ScreenLockObserver::Core {
    std::function<void()> onLocked;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    GObjectPtr<GDBusConnection> session;
    GObjectPtr<GDBusConnection> system;
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions;
    // Ways to find this process's login session, tried in order until one answers.
    std::vector<std::pair<const char*, VariantPtr>> sessionQueries;

    // Cancelling makes pending connects and calls complete with a cancellation error; their
    // callbacks then find the weak pointer empty. Unsubscribing before Core is freed keeps any
    // signal from reaching the raw pointer given in subscribe.
    ~Core() {
        g_cancellable_cancel(cancellable.get());
        for (auto [connection, id] : subscriptions) g_dbus_connection_signal_unsubscribe(connection, id);
    }

    // User data is the raw this with no destroy notify, so each subscription is valid only while
    // Core lives. The connection is kept with the id so the destructor unsubscribes on the right
    // bus.
    void subscribe(GDBusConnection* connection, const char* sender, const char* interface, const char* member,
                   const char* path, const char* arg0, GDBusSignalCallback callback) {
        guint id = g_dbus_connection_signal_subscribe(connection, sender, interface, member, path, arg0,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
        subscriptions.emplace_back(connection, id);
    }

    void locked() {
        if (onLocked) onLocked();
    }
};

namespace {

using Core = ScreenLockObserver::Core;

// Async callbacks hold the observer weakly: they may arrive after it is gone.
using WeakCore = std::weak_ptr<Core>;

// Each async call gets its own heap WeakCore, and take frees it exactly once. Every completion
// callback calls take on every path, whether or not the observer still exists.
std::shared_ptr<Core> take(gpointer data) {
    auto* weak = static_cast<WeakCore*>(data);
    auto core = weak->lock();
    delete weak;
    return core;
}

void onScreenSaver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                   gpointer data) {
    // Signals with any other signature are ignored rather than read wrongly.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    // Only activation counts; ActiveChanged(false) on unlocking is ignored.
    if (active) static_cast<Core*>(data)->locked();
}

void onSessionLock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                   gpointer data) {
    static_cast<Core*>(data)->locked();
}

void onSessionProperties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
    // PropertiesChanged carries the interface name, a dictionary of changed values, and the names
    // of invalidated properties; child 1 is the dictionary.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    VariantPtr changed(g_variant_get_child_value(parameters, 1));
    gboolean hint = FALSE;
    // Only a LockedHint that changed to true counts; other properties, or the hint turning false,
    // are ignored.
    if (g_variant_lookup(changed.get(), "LockedHint", "b", &hint) && hint) static_cast<Core*>(data)->locked();
}

void findSession(const std::shared_ptr<Core>& core);

void onSessionFound(GObject* source, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    GErrorPtr error(raw);
    auto core = take(data);
    if (!core) return;
    // A failed query, such as GetSessionByPID for a process outside any session, moves on to the
    // next query.
    if (!reply) {
        findSession(core);
        return;
    }
    const gchar* path = nullptr;
    // The path is borrowed from reply with &o and used only while reply is still alive.
    g_variant_get(reply.get(), "(&o)", &path);
    GDBusConnection* bus = core->system.get();
    // Two subscriptions on the session's object: its Lock signal, and PropertiesChanged with arg0
    // set to the session interface so changes on other interfaces are filtered out by the bus.
    core->subscribe(bus, kLogin, kLoginSession, "Lock", path, nullptr, onSessionLock);
    core->subscribe(bus, kLogin, "org.freedesktop.DBus.Properties", "PropertiesChanged", path, kLoginSession,
                    onSessionProperties);
}

// Asks logind for our session with the next query left; none left means no session to watch.
void findSession(const std::shared_ptr<Core>& core) {
    // Queries are used from the front, in the order the constructor added them; each failure pops
    // the next, and once the list is empty the lookup stops without watching logind.
    if (core->sessionQueries.empty()) return;
    auto [method, arguments] = std::move(core->sessionQueries.front());
    core->sessionQueries.erase(core->sessionQueries.begin());
    // GDBus checks the reply against the (o) type and gives up after 5000 ms, which counts as a
    // failure and tries the next query.
    g_dbus_connection_call(core->system.get(), kLogin, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           method, arguments.get(), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                           core->cancellable.get(), onSessionFound, new WeakCore(core));
}

// The session lookup starts only once the system bus connection exists, since every query runs on
// it.
void onSystemBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    auto connection = adopt(g_dbus_connection_new_for_address_finish(result, &raw));
    GErrorPtr error(raw);
    auto core = take(data);
    if (!core || !connection) return;
    // Storing the connection in Core keeps it open for as long as its subscriptions need it.
    core->system = std::move(connection);
    findSession(core);
}

void onSessionBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    auto connection = adopt(g_dbus_connection_new_for_address_finish(result, &raw));
    GErrorPtr error(raw);
    auto core = take(data);
    if (!core || !connection) return;
    core->session = std::move(connection);
    for (const char* saver : kScreenSavers)
        core->subscribe(core->session.get(), nullptr, saver, "ActiveChanged", nullptr, nullptr, onScreenSaver);
}

// The bus's address, or empty when there is none to connect to.
std::string busAddress(const std::string& given, GBusType type) {
    // A given address wins; otherwise GIO resolves the usual bus of that type. If that fails, the
    // result is empty and openBus skips the bus.
    if (!given.empty()) return given;
    GError* raw = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, &raw);
    GErrorPtr error(raw);
    GCharPtr owned(address);
    return address ? std::string(address) : std::string();
}

void openBus(const std::string& address, const std::shared_ptr<Core>& core, GAsyncReadyCallback ready) {
    if (address.empty()) return;
    // The connection authenticates as a client and registers with the message bus, so it can
    // subscribe to signals like a normal bus connection.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, core->cancellable.get(), ready,
                                      new WeakCore(core));
}

}  // namespace

ScreenLockObserver::ScreenLockObserver(std::function<void()> onLocked, Buses buses)
    : core_(std::make_shared<Core>()) {
    core_->onLocked = std::move(onLocked);
    // Each query takes a floating GVariant; g_variant_ref_sink makes the stored VariantPtr its
    // owner.
    auto query = [this](const char* method, GVariant* arguments) {
        core_->sessionQueries.emplace_back(method, VariantPtr(g_variant_ref_sink(arguments)));
    };
    // Lookup order: by this process id, then by XDG_SESSION_ID when set and non-empty, then
    // logind's "auto" session.
    query("GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(::getpid())));
    if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) query("GetSession", g_variant_new("(s)", id));
    query("GetSession", g_variant_new("(s)", "auto"));

    // Both buses open asynchronously, so the constructor returns before any subscription exists
    // and watching() is 0 until the connections are made.
    openBus(busAddress(buses.session, G_BUS_TYPE_SESSION), core_, onSessionBus);
    openBus(busAddress(buses.system, G_BUS_TYPE_SYSTEM), core_, onSystemBus);
}

ScreenLockObserver::~ScreenLockObserver() = default;

// Subscriptions are only added, never removed, until the Core is destroyed.
int ScreenLockObserver::watching() const { return static_cast<int>(core_->subscriptions.size()); }

}  // namespace brivane
