#include "shared/link/StateChannel.h"

#include "shared/link/CommandChannel.h"
#include "shared/link/IPCEnvelope.h"
#include "shared/link/IPCFiles.h"

#include "platform/WorkQueue.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace {

constexpr std::string_view kSnapshotSignatureLabel = "NimbrelStudioSnapshotV3|";

// The link's serial queue for snapshot writes, created on first use and kept for the life of the
// process.
platform::WorkQueue& linkIOQueue() {
    static platform::WorkQueue* queue = new platform::WorkQueue("LinkWriter");
    return *queue;
}

struct SnapshotWriterState {
    std::mutex snapshotWriteLock; // guards the three fields below; never held while encoding or writing
    std::optional<StudioStateSnapshot> pendingDiskSnapshot;
    std::uint64_t diskSnapshotGeneration = 0;
    bool isDiskWriteScheduled = false;

    std::mutex snapshotFileLock; // serialises every write of the snapshot file and its signature
};

SnapshotWriterState& writerState() {
    static SnapshotWriterState* state = new SnapshotWriterState;
    return *state;
}

std::uint64_t nextGeneration(bool cancelPending) {
    SnapshotWriterState& state = writerState();
    std::lock_guard guard(state.snapshotWriteLock);
    if (cancelPending) {
        state.pendingDiskSnapshot.reset();
    }
    return ++state.diskSnapshotGeneration;
}

// Writes the snapshot file (and its signature when a key is given) unless a newer copy was scheduled or
// written since `generation` was taken.
bool writeSnapshotFiles(std::string_view bytes, std::uint64_t generation,
                        const std::optional<SessionKey>& key) {
    SnapshotWriterState& state = writerState();
    std::lock_guard fileGuard(state.snapshotFileLock);
    {
        std::lock_guard guard(state.snapshotWriteLock);
        if (generation != state.diskSnapshotGeneration) {
            return false;
        }
    }
    if (!writePrivateFileAtomically(bytes, snapshotFileURL())) {
        return false;
    }
    if (key) {
        writeSnapshotSignature(bytes, *key);
    }
    return true;
}

void drainSnapshotWrites() {
    SnapshotWriterState& state = writerState();
    for (;;) {
        std::optional<StudioStateSnapshot> snapshot;
        std::uint64_t generation = 0;
        {
            std::lock_guard guard(state.snapshotWriteLock);
            if (!state.pendingDiskSnapshot) {
                state.isDiskWriteScheduled = false;
                return;
            }
            snapshot = std::move(state.pendingDiskSnapshot);
            state.pendingDiskSnapshot.reset();
            generation = state.diskSnapshotGeneration;
        }
        std::optional<std::string> bytes = encodeStudioStateSnapshot(*snapshot);
        if (bytes) {
            writeSnapshotFiles(*bytes, generation, loadSessionKey());
        }
    }
}

std::string snapshotMac(std::string_view bytes, const SessionKey& key) {
    std::string text(kSnapshotSignatureLabel);
    text += sha256Hex(bytes);
    return hmacSha256(key, text);
}

} // namespace

void writeSnapshotSignature(std::string_view bytes, const SessionKey& key) {
    writePrivateFileAtomically(snapshotMac(bytes, key), snapshotSignatureFileURL());
}

void publishState(platform::NotificationCenter& center, const StudioStateSnapshot& snapshot,
                  bool alsoWriteDisk) {
    const StudioStateSnapshot sanitized = sanitizedForIPC(snapshot);
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return;
    }
    std::optional<std::string> json = encodeStudioStateSnapshot(sanitized);
    if (!json) {
        return;
    }
    if (json->size() <= kIPCInlineLimitBytes) {
        if (alsoWriteDisk) {
            scheduleSnapshotDiskWrite(sanitized);
        }
        center.post(kStudioIPCStateNotification,
                    signIPCEnvelope(kStudioIPCStateNotification, *json, {{"json", *json}}, *key));
        return;
    }
    if (!writeSnapshotFiles(*json, nextGeneration(true), key)) {
        return;
    }
    const std::string hash = sha256Hex(*json);
    center.post(kStudioIPCStateNotification,
                signIPCEnvelope(kStudioIPCStateNotification, "spill:" + hash, {{"spillHash", hash}}, *key));
}

void writeSnapshotToDisk(const StudioStateSnapshot& snapshot) {
    std::optional<std::string> json = encodeStudioStateSnapshot(sanitizedForIPC(snapshot));
    if (!json) {
        return;
    }
    writeSnapshotFiles(*json, nextGeneration(true), loadSessionKey());
}

void scheduleSnapshotDiskWrite(const StudioStateSnapshot& snapshot) {
    SnapshotWriterState& state = writerState();
    {
        std::lock_guard guard(state.snapshotWriteLock);
        ++state.diskSnapshotGeneration;
        state.pendingDiskSnapshot = sanitizedForIPC(snapshot);
        if (state.isDiskWriteScheduled) {
            return;
        }
        state.isDiskWriteScheduled = true;
    }
    linkIOQueue().post(drainSnapshotWrites);
}

void scheduleSnapshotDiskWrite(const StudioStateSnapshot& snapshot, std::function<void()> written) {
    scheduleSnapshotDiskWrite(snapshot);
    // The queue is serial: the write job is ahead of this one.
    linkIOQueue().post(std::move(written));
}

void waitForSnapshotDiskWrites() {
    linkIOQueue().waitUntilIdle();
}

std::optional<StudioStateSnapshot> loadDiskSnapshot() {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = readPrivateFile(snapshotFileURL());
    std::optional<std::string> signature = readPrivateFile(snapshotSignatureFileURL());
    if (!bytes || !signature) {
        return std::nullopt;
    }
    const std::string expected = snapshotMac(*bytes, *key);
    if (signature->size() != expected.size() ||
        CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
        return std::nullopt;
    }
    return decodeStudioStateSnapshot(*bytes);
}

std::optional<StudioStateSnapshot> decodeStateNotification(const platform::NotificationUserInfo& userInfo) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return std::nullopt;
    }
    if (const std::string* hash = userInfoText(userInfo, "spillHash")) {
        if (!verifyIPCEnvelope(&userInfo, kStudioIPCStateNotification, "spill:" + *hash, *key,
                               StudioIPCReplayWindow::shared())) {
            return std::nullopt;
        }
        std::optional<std::string> bytes = readPrivateFile(snapshotFileURL());
        if (!bytes || sha256Hex(*bytes) != *hash) {
            return std::nullopt;
        }
        return decodeStudioStateSnapshot(*bytes);
    }
    const std::string* json = userInfoText(userInfo, "json");
    if (!json || !verifyIPCEnvelope(&userInfo, kStudioIPCStateNotification, *json, *key,
                                    StudioIPCReplayWindow::shared())) {
        return std::nullopt;
    }
    return decodeStudioStateSnapshot(*json);
}
