#pragma once

#include "platform/Notifications.h"

#include <memory>

// Notifications as signals on the D-Bus session bus: object path "/com/nimbrel/studio/ipc", interface
// "com.nimbrel.studio.ipc", one member per notification name (CommandV1, StateV1, FocusV1, QuitV1,
// MusicProgressV1), each with one a{sv} argument holding the userInfo. Received entries keep only the
// exact types s, d and b; signals of another signature are ignored.
namespace platform {

// D-Bus member of a notification name, and back; empty for names outside the table.
const char* dbusMemberForNotification(const std::string& name);
std::string notificationForDBusMember(const std::string& member);

// Needs a QCoreApplication. Create it on the main thread: observers are called there. None when the
// session bus can't be reached.
std::unique_ptr<NotificationCenter> makeDBusNotificationCenter();

} // namespace platform
