#include "shared/link/LinkNotices.h"

#include "shared/link/IPCEnvelope.h"

#include <bit>
#include <charconv>
#include <cstdint>

namespace {

std::string progressPayload(const std::string& trackId, const std::string& posBits,
                            const std::string& durBits, bool playing, const std::string& error) {
    return trackId + "|" + posBits + "|" + durBits + "|" + (playing ? "1" : "0") + "|" + error;
}

} // namespace

std::string doubleBitsText(double value) {
    return std::to_string(std::bit_cast<std::uint64_t>(value));
}

std::optional<double> doubleFromBitsText(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t bits = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return std::bit_cast<double>(bits);
}

void postFocusRequest(platform::NotificationCenter& center, bool pond) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return;
    }
    const std::string flag = pond ? "1" : "0";
    center.post(kStudioIPCFocusNotification,
                signIPCEnvelope(kStudioIPCFocusNotification, "pond=" + flag, {{"pond", flag}}, *key));
}

void postQuitNotice(platform::NotificationCenter& center) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return;
    }
    center.post(kStudioIPCQuitNotification, signIPCEnvelope(kStudioIPCQuitNotification, "quit", {}, *key));
}

void postMusicProgress(platform::NotificationCenter& center, const std::string& trackId, bool isPlaying,
                       const std::string& errorMessage, double positionSeconds, double durationSeconds) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return;
    }
    const std::string posBits = doubleBitsText(positionSeconds);
    const std::string durBits = doubleBitsText(durationSeconds);
    NotificationUserInfo entries = {
        {"trackId", trackId}, {"pos", positionSeconds}, {"posBits", posBits},   {"dur", durationSeconds},
        {"durBits", durBits}, {"playing", isPlaying},   {"error", errorMessage}};
    center.post(kStudioIPCMusicProgressNotification,
                signIPCEnvelope(kStudioIPCMusicProgressNotification,
                                progressPayload(trackId, posBits, durBits, isPlaying, errorMessage),
                                std::move(entries), *key));
}

std::optional<StudioFocusRequest> decodeFocusRequest(const NotificationUserInfo& userInfo) {
    std::optional<SessionKey> key = loadSessionKey();
    const std::string* pond = userInfoText(userInfo, "pond");
    if (!key || !pond ||
        !verifyIPCEnvelope(&userInfo, kStudioIPCFocusNotification, "pond=" + *pond, *key,
                           StudioIPCReplayWindow::shared())) {
        return std::nullopt;
    }
    return StudioFocusRequest{*pond == "1"};
}

bool verifyQuitNotice(const NotificationUserInfo& userInfo) {
    std::optional<SessionKey> key = loadSessionKey();
    return key && verifyIPCEnvelope(&userInfo, kStudioIPCQuitNotification, "quit", *key,
                                    StudioIPCReplayWindow::shared());
}

std::optional<StudioMusicProgress> decodeMusicProgress(const NotificationUserInfo& userInfo) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return std::nullopt;
    }
    const std::string* trackId = userInfoText(userInfo, "trackId");
    const std::string* posBits = userInfoText(userInfo, "posBits");
    const std::string* durBits = userInfoText(userInfo, "durBits");
    auto playingEntry = userInfo.find("playing");
    const bool* playing = playingEntry == userInfo.end() ? nullptr : std::get_if<bool>(&playingEntry->second);
    const std::string* error = userInfoText(userInfo, "error");
    if (!trackId || !posBits || !durBits || !playing || !error) {
        return std::nullopt;
    }
    std::optional<double> position = doubleFromBitsText(*posBits);
    std::optional<double> duration = doubleFromBitsText(*durBits);
    if (!position || !duration ||
        !verifyIPCEnvelope(&userInfo, kStudioIPCMusicProgressNotification,
                           progressPayload(*trackId, *posBits, *durBits, *playing, *error), *key,
                           StudioIPCReplayWindow::shared())) {
        return std::nullopt;
    }
    return StudioMusicProgress{*trackId, *position, *duration, *playing, *error};
}
