// Saves a screenshot of the running GNOME Shell: GNOME Shell takes screenshots only for the bus names
// of its own tools, so this helper of the tests owns one of them first. Argument: the PNG's path.
#include <gio/gio.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GVariant* reply =
        bus == nullptr ? nullptr
                       : g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "RequestName",
                                                     g_variant_new("(su)", "org.gnome.Screenshot", 4u),
                                                     nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) {
        std::fprintf(stderr, "%s\n", error != nullptr ? error->message : "no bus");
        return 1;
    }
    g_variant_unref(reply);
    // The shell learns of the name through its owner-changed signal, and refuses the call until then.
    // A refused call is followed by a call the shell answers from its main loop, which runs only after
    // the signals that came before it, and then asked again until it is taken or the deadline passes.
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    gboolean ok = FALSE;
    while (!ok && g_get_monotonic_time() < deadline) {
        g_clear_error(&error);
        reply = g_dbus_connection_call_sync(bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                            "org.gnome.Shell.Screenshot", "Screenshot",
                                            g_variant_new("(bbs)", FALSE, FALSE, argv[1]), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (reply != nullptr) {
            const gchar* used = nullptr;
            g_variant_get(reply, "(b&s)", &ok, &used);
            g_variant_unref(reply);
        } else if (GVariant* version = g_dbus_connection_call_sync(
                       bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), nullptr,
                       G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr)) {
            g_variant_unref(version);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "%s\n", error != nullptr ? error->message : "no screenshot");
    }
    return ok ? 0 : 1;
}
