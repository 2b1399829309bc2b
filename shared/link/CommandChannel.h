#pragma once

#include "platform/Notifications.h"
#include "shared/link/IPCEnvelope.h"
#include "shared/link/StudioIPCCommand.h"

#include <cstddef>
#include <optional>

// A message whose JSON is larger than this travels through a file of the link folder.
inline constexpr std::size_t kIPCInlineLimitBytes = 24'576;

// Posts one command to the engine, inline or through a spill file. Nothing is sent without a session
// key or when the command can't be encoded. Main thread.
void sendCommand(platform::NotificationCenter& center, const StudioIPCCommand& command);

// Verifies and decodes one received command notification; a spill file is read and deleted.
// None for anything that fails. Main thread.
std::optional<StudioIPCCommand> receiveCommand(const platform::NotificationUserInfo& userInfo);

// Removes spill files older than the time window: their messages can no longer be accepted.
// The engine calls it at start; sendCommand calls it whenever it writes a spill file.
void pruneStaleSpillFiles();
