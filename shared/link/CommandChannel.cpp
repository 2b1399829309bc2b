/*
 * Carries studio commands between processes as signed notifications. A short command travels
 * inside the notification; a longer one is written to a private spill file, and only its name and
 * hash are sent. The receiver rebuilds the exact string that was signed, so both functions must
 * change together. Failures are silent: the sender posts nothing and the receiver returns nullopt.
 */
#include "shared/link/CommandChannel.h"

#include "shared/link/IPCEnvelope.h"
#include "shared/link/IPCFiles.h"

#include "platform/Files.h"

#include <chrono>
#include <unistd.h>

namespace {

// The name gets joined to the spill folder, so a slash or ".." could lead out of it: "cmd_1/../x"
// is refused.
bool acceptableSpillName(const std::string& name) {
    return name.starts_with("cmd_") && name.find('/') == std::string::npos &&
           name.find("..") == std::string::npos;
}

} // namespace

void pruneStaleSpillFiles() {
    // Through the folder's own descriptor, so a link in place of the spill folder is never swept.
    platform::removeStaleEntries(
        spillDirectoryURL(),
        [](std::string_view name) { return name.starts_with("cmd_") || name.starts_with(".cmd_"); },
        std::chrono::milliseconds(kIPCTimeWindowMillis));
}

void sendCommand(platform::NotificationCenter& center, const StudioIPCCommand& command) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return;
    }
    std::optional<std::string> json = encodeStudioIPCCommand(command);
    if (!json) {
        return;
    }
    // The limit counts bytes of JSON and is inclusive.
    if (json->size() <= kIPCInlineLimitBytes) {
        center.post(kStudioIPCCommandNotification,
                    signIPCEnvelope(kStudioIPCCommandNotification, *json, {{"json", *json}}, *key));
        return;
    }
    const std::string name = "cmd_" + std::to_string(getpid()) + "_" + makeIPCNonce() + ".json";
    // The file must be complete before the notification goes out, because the receiver opens it by
    // name.
    if (!writePrivateFileAtomically(*json, spillDirectoryURL() / name)) {
        return;
    }
    pruneStaleSpillFiles();
    const std::string hash = sha256Hex(*json);
    center.post(kStudioIPCCommandNotification,
                signIPCEnvelope(kStudioIPCCommandNotification, "cmdSpill:" + name + ":" + hash,
                                {{"spillFile", name}, {"spillHash", hash}}, *key));
}

std::optional<StudioIPCCommand> receiveCommand(const platform::NotificationUserInfo& userInfo) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return std::nullopt;
    }
    const std::string* spillFile = userInfoText(userInfo, "spillFile");
    const std::string* spillHash = userInfoText(userInfo, "spillHash");
    if (spillFile && spillHash && acceptableSpillName(*spillFile)) {
        // Verified before the disk is touched, so an unverified message can neither read nor
        // delete a spill file.
        if (!verifyIPCEnvelope(&userInfo, kStudioIPCCommandNotification,
                               "cmdSpill:" + *spillFile + ":" + *spillHash, *key,
                               StudioIPCReplayWindow::shared())) {
            return std::nullopt;
        }
        const std::filesystem::path path = spillDirectoryURL() / *spillFile;
        std::optional<std::string> bytes = readPrivateFile(path);
        // Removed before the hash check, so a file that fails it does not linger either.
        unlink(path.c_str());
        // The signature covers the hash, not the file, so this comparison is what ties the
        // contents to the message.
        if (!bytes || sha256Hex(*bytes) != *spillHash) {
            return std::nullopt;
        }
        return decodeStudioIPCCommand(*bytes);
    }
    const std::string* json = userInfoText(userInfo, "json");
    if (!json || !verifyIPCEnvelope(&userInfo, kStudioIPCCommandNotification, *json, *key,
                                    StudioIPCReplayWindow::shared())) {
        return std::nullopt;
    }
    return decodeStudioIPCCommand(*json);
}
