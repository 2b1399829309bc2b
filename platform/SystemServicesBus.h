#pragma once

#include <QDBusConnection>

#include <cstdlib>
#include <cstring>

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

// Calls taken by these probes never hold the main thread for long.
inline constexpr int probeCallTimeoutMs = 1500;

} // namespace platform
