#include "platform/Session.h"

#include "platform/SystemServicesBus.h"
#include "platform/XcbSupport.h"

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

std::optional<FrontmostApplication> frontmostApplication() {
    xcb::OwnConnection x;
    if (x.connection == nullptr || x.root == XCB_NONE) {
        return std::nullopt;
    }
    const auto active = xcb::readCardinals(
        x.connection, x.root, xcb::internAtom(x.connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const xcb_window_t window = active.front();
    FrontmostApplication app;
    const auto pid = xcb::readCardinals(x.connection, window, xcb::internAtom(x.connection, "_NET_WM_PID"),
                                        XCB_ATOM_CARDINAL);
    if (!pid.empty()) {
        app.pid = pid.front();
    }
    const auto types = xcb::readCardinals(
        x.connection, window, xcb::internAtom(x.connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    const xcb_atom_t desktopType = xcb::internAtom(x.connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
    app.isDesktop = std::find(types.begin(), types.end(), desktopType) != types.end();
    // WM_CLASS holds the instance and the class, each ending in NUL.
    const auto wmClass = xcb::readBytes(x.connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    std::size_t start = 0;
    while (wmClass && start < wmClass->size()) {
        std::size_t end = wmClass->find('\0', start);
        if (end == std::string::npos) {
            end = wmClass->size();
        }
        std::string name = wmClass->substr(start, end - start);
        if (!name.empty()) {
            app.windowClass = name;
        }
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (std::find(fileManagerClasses.begin(), fileManagerClasses.end(), name) !=
            fileManagerClasses.end()) {
            app.isDesktop = true;
        }
        start = end + 1;
    }
    return app;
}

bool fileManagerIsFrontmost() {
    const auto app = frontmostApplication();
    return app && app->isDesktop;
}

} // namespace platform
