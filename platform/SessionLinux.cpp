#include "platform/Session.h"

#include "platform/SystemServicesBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");

std::optional<QString> ownSessionPath(const QDBusConnection& bus) {
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    QDBusMessage message;
    const char* sessionId = std::getenv("XDG_SESSION_ID");
    if (sessionId && *sessionId) {
        message = QDBusMessage::createMethodCall(logindService, QStringLiteral("/org/freedesktop/login1"),
                                                 manager, QStringLiteral("GetSession"));
        message << QString::fromUtf8(sessionId);
    } else {
        message = QDBusMessage::createMethodCall(logindService, QStringLiteral("/org/freedesktop/login1"),
                                                 manager, QStringLiteral("GetSessionByPID"));
        message << static_cast<uint>(::getpid());
    }
    const QDBusMessage reply = QDBusConnection(bus).call(message, QDBus::Block, probeCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    const auto path = qdbus_cast<QDBusObjectPath>(reply.arguments().front()).path();
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<bool> sessionBool(const QDBusConnection& bus, const QString& path, const QString& name) {
    return boolProperty(bus, logindService, path, QStringLiteral("org.freedesktop.login1.Session"), name);
}

// Window classes of the desktops' file managers, lower case.
constexpr std::array fileManagerClasses = {
    "nautilus", "org.gnome.nautilus", "nemo",    "caja",      "thunar",
    "pcmanfm",  "pcmanfm-qt",         "dolphin", "xfdesktop", "spacefm"};

struct XcbConnection {
    xcb_connection_t* connection = nullptr;
    ~XcbConnection() {
        if (connection) {
            xcb_disconnect(connection);
        }
    }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::string> propertyBytes(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, xcb_atom_t type) {
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

} // namespace

bool isSessionScreenLocked() {
    const QDBusConnection bus = systemServicesBus();
    if (!bus.isConnected()) {
        return false;
    }
    const auto path = ownSessionPath(bus);
    if (!path) {
        return false;
    }
    if (sessionBool(bus, *path, QStringLiteral("LockedHint")).value_or(false)) {
        return true;
    }
    // A session switched away from its seat counts as locked.
    if (const auto active = sessionBool(bus, *path, QStringLiteral("Active"))) {
        return !*active;
    }
    return false;
}

bool fileManagerIsFrontmost() {
    XcbConnection x;
    int screenNumber = 0;
    x.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x.connection)) {
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x.connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (!screens.rem) {
        return false;
    }
    const auto active = propertyBytes(x.connection, screens.data->root,
                                      atom(x.connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || active->size() < sizeof(xcb_window_t)) {
        return false;
    }
    xcb_window_t window = 0;
    std::memcpy(&window, active->data(), sizeof window);
    if (window == XCB_WINDOW_NONE) {
        return false;
    }
    const auto types =
        propertyBytes(x.connection, window, atom(x.connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    const xcb_atom_t desktopType = atom(x.connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
    for (std::size_t at = 0; types && at + sizeof(xcb_atom_t) <= types->size(); at += sizeof(xcb_atom_t)) {
        xcb_atom_t type = 0;
        std::memcpy(&type, types->data() + at, sizeof type);
        if (type == desktopType) {
            return true;
        }
    }
    // WM_CLASS holds the instance and the class, each ending in NUL.
    const auto wmClass = propertyBytes(x.connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!wmClass) {
        return false;
    }
    std::size_t start = 0;
    while (start < wmClass->size()) {
        std::size_t end = wmClass->find('\0', start);
        if (end == std::string::npos) {
            end = wmClass->size();
        }
        std::string name = wmClass->substr(start, end - start);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (std::find(fileManagerClasses.begin(), fileManagerClasses.end(), name) !=
            fileManagerClasses.end()) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace platform
