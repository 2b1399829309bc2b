#pragma once

#include "platform/Notifications.h"
#include "shared/link/IPCEnvelope.h"
#include "shared/link/SessionKey.h"
#include "shared/link/StudioStateSnapshot.h"

#include <functional>
#include <optional>
#include <string_view>

// The engine's state for the studio: the state notification, and the disk copy ("studio_snapshot_v3.json"
// with its signature "studio_snapshot_v3.sig") that a starting studio shows.
//
// Every writer of the snapshot file (the synchronous copy, a spilled publish and the background writer)
// takes a number from one generation counter and writes under one lock, and a write whose number is
// older than the newest scheduled or written copy is dropped, so an older snapshot never replaces a
// newer one. Each write of the snapshot file is followed by its signature.

// Posts the snapshot (bookmarks removed) inline, or writes it to the snapshot file and announces its
// hash when its JSON is over the inline limit. `alsoWriteDisk` queues a background disk copy of an
// inline snapshot. Nothing is posted or written without a session key. Engine main thread.
void publishState(platform::NotificationCenter& center, const StudioStateSnapshot& snapshot,
                  bool alsoWriteDisk);

// Writes the snapshot file and its signature before returning; a copy still pending for the background
// writer is dropped. Without a session key the file is written unsigned. Engine main thread.
void writeSnapshotToDisk(const StudioStateSnapshot& snapshot);

// Queues a copy for the background writer and returns at once. Copies scheduled in a burst are
// coalesced: only the newest is written. Any thread.
void scheduleSnapshotDiskWrite(const StudioStateSnapshot& snapshot);

// The same, then `written` on the writer's thread once this copy (or a newer one) is on disk.
void scheduleSnapshotDiskWrite(const StudioStateSnapshot& snapshot, std::function<void()> written);

// Blocks until the background writer has nothing left to do (used at quit and in tests). Any thread.
void waitForSnapshotDiskWrites();

// Writes "studio_snapshot_v3.sig" for the snapshot bytes just written; a failure is ignored.
void writeSnapshotSignature(std::string_view bytes, const SessionKey& key);

// The disk snapshot when the file is private, its signature matches under the session key, and it
// decodes; none otherwise. Studio start-up.
std::optional<StudioStateSnapshot> loadDiskSnapshot();

// Verifies and decodes one state notification, inline or spilled (the snapshot file, checked against the
// signed hash). None for anything that fails. Studio main thread.
std::optional<StudioStateSnapshot> decodeStateNotification(const platform::NotificationUserInfo& userInfo);
