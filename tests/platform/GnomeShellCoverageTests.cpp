// What our GNOME Shell extension tells the engine on the session bus, told by a connection of the test
// that owns org.gnome.Shell as the shell does: the covered monitors and the pointer over the desktop's
// background. The same signal from another connection is not heard.
#include "platform/GnomeShellCoverage.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr const char* kPath = "/com/nimbrel/StageBackground";
constexpr const char* kInterface = "com.nimbrel.StageBackground";
constexpr const char* kXml = R"xml(<node><interface name="com.nimbrel.StageBackground">
  <property name="CoveredMonitors" type="a(iiii)" access="read"/>
  <signal name="Pointer"><arg type="s"/><arg type="d"/><arg type="d"/></signal>
</interface></node>)xml";

GDBusConnection* newConnection() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus =
        address == nullptr
            ? nullptr
            : g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr);
    g_free(address);
    return bus;
}

GVariant* coveredMonitors(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiii)"));
    g_variant_builder_add(&builder, "(iiii)", 1280, 0, 1920, 1080);
    return g_variant_builder_end(&builder);
}

bool iterateUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

void emitPointer(GDBusConnection* bus, const char* kind, double x, double y) {
    g_dbus_connection_emit_signal(bus, nullptr, kPath, kInterface, "Pointer",
                                  g_variant_new("(sdd)", kind, x, y), nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

TEST(GnomeShellCoverage, HearsTheShellsCoveredMonitorsAndPointerAndNoOtherSender) {
    GDBusConnection* shell = newConnection();
    GDBusConnection* other = newConnection();
    ASSERT_NE(shell, nullptr) << "no session bus";
    ASSERT_NE(other, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{nullptr, coveredMonitors, nullptr, {}};
    const guint object = g_dbus_connection_register_object(shell, kPath, node->interfaces[0], &vtable,
                                                           nullptr, nullptr, nullptr);
    ASSERT_NE(object, 0u);
    GVariant* owned = g_dbus_connection_call_sync(
        shell, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.gnome.Shell", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);

    std::vector<platform::ShellPointerEvent> heard;
    int changes = 0;
    platform::GnomeShellCoverage coverage(
        [&] { ++changes; }, [&](const platform::ShellPointerEvent& event) { heard.push_back(event); });
    const platform::ShellMonitorRect second{1280, 0, 1920, 1080};
    ASSERT_TRUE(iterateUntil([&] { return coverage.covers(second); }))
        << "the covered monitors are not heard";
    EXPECT_FALSE(coverage.covers({0, 0, 1280, 1024}));
    EXPECT_EQ(changes, 1);

    using Kind = platform::ShellPointerEvent::Kind;
    const struct {
        GDBusConnection* from;
        const char* kind;
        double x;
        double y;
        bool heard;
        Kind as;
    } cases[] = {
        {other, "leftDown", 5, 6, false, Kind::leftDown}, // not the shell
        {shell, "hover", 7, 8, false, Kind::motion},      // no such kind
        {shell, "motion", std::numeric_limits<double>::quiet_NaN(), 8, false, Kind::motion},
        {shell, "motion", 1300.5, 40.25, true, Kind::motion},
        {shell, "leftDown", 1400, 500, true, Kind::leftDown},
        {shell, "leftUp", 1401, 501, true, Kind::leftUp},
        {shell, "rightDown", 20, 30, true, Kind::rightDown},
    };
    std::vector<platform::ShellPointerEvent> expected;
    for (const auto& c : cases) {
        emitPointer(c.from, c.kind, c.x, c.y);
        if (c.heard) {
            expected.push_back({c.as, c.x, c.y});
        }
    }
    ASSERT_TRUE(iterateUntil([&] { return heard.size() >= expected.size(); }));
    // The last signal the shell sent came after every other one: nothing more is on its way.
    emitPointer(shell, "leftUp", 0, 0);
    ASSERT_TRUE(iterateUntil([&] { return heard.size() > expected.size(); }));
    heard.pop_back();
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].kind, expected[i].kind);
        EXPECT_EQ(heard[i].x, expected[i].x);
        EXPECT_EQ(heard[i].y, expected[i].y);
    }

    g_dbus_connection_unregister_object(shell, object);
    g_dbus_node_info_unref(node);
    g_object_unref(other);
    g_object_unref(shell);
}

} // namespace
