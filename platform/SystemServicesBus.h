#pragma once

#include "platform/Power.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform {

// The bus of the system services (UPower, logind): the system bus, or the session bus in test mode,
// where tests register stand-ins for them.
inline QDBusConnection systemServicesBus() {
    const char* testMode = std::getenv("ORVANTA_TEST_MODE");
    if (testMode && std::strcmp(testMode, "1") == 0) {
        return QDBusConnection::sessionBus();
    }
    return QDBusConnection::systemBus();
}

// A Boolean property of a service's object; none when the call fails or the value is of another kind.
inline std::optional<bool> boolProperty(const QDBusConnection& bus, const QString& service,
                                        const QString& path, const QString& interface, const QString& name) {
    auto message = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << interface << name;
    const QDBusMessage reply = QDBusConnection(bus).call(message, QDBus::Block, probeCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    const QVariant value = qdbus_cast<QDBusVariant>(reply.arguments().front()).variant();
    if (value.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return value.toBool();
}

} // namespace platform
