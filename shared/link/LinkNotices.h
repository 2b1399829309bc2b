#pragma once

#include "platform/Notifications.h"
#include "shared/link/IPCEnvelope.h"

#include <optional>
#include <string>

// The small notices the engine sends to the studio: come forward, quit, music progress, and a short
// message for the studio's toast.
// Posting needs the session key; without it nothing is posted. Main thread.
// A track id or error text that the bus can't carry as it is (not UTF-8, or holding NUL) travels with
// U+FFFD in place of each such byte, so that the notice still verifies.
void postFocusRequest(platform::NotificationCenter& center, bool pond);
void postQuitNotice(platform::NotificationCenter& center);
void postMusicProgress(platform::NotificationCenter& center, const std::string& trackId, bool isPlaying,
                       const std::string& errorMessage, double positionSeconds, double durationSeconds);
void postToastNotice(platform::NotificationCenter& center, const std::string& message);

struct StudioFocusRequest {
    bool pond = false;
};

struct StudioMusicProgress {
    std::string trackId;
    double positionSeconds = 0;
    double durationSeconds = 0;
    bool isPlaying = false;
    std::string errorMessage;
};

// Verified and decoded notices; none for anything that fails. Main thread.
std::optional<StudioFocusRequest> decodeFocusRequest(const platform::NotificationUserInfo& userInfo);
bool verifyQuitNotice(const platform::NotificationUserInfo& userInfo);
std::optional<StudioMusicProgress> decodeMusicProgress(const platform::NotificationUserInfo& userInfo);
// The toast's message; none for an empty one.
std::optional<std::string> decodeToastNotice(const platform::NotificationUserInfo& userInfo);

// The decimal text of a double's 64-bit pattern, and back (digits only).
std::string doubleBitsText(double value);
std::optional<double> doubleFromBitsText(const std::string& text);
