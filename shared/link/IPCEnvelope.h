#pragma once

#include "platform/Notifications.h"
#include "shared/link/SessionKey.h"
#include "shared/link/StudioIPCReplayWindow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The six link notifications. Their names are what signatures and replay keys cover.
inline constexpr const char* kStudioIPCCommandNotification = "com.nimbrel.studio.ipc.command.v1";
inline constexpr const char* kStudioIPCStateNotification = "com.nimbrel.studio.ipc.state.v1";
inline constexpr const char* kStudioIPCFocusNotification = "com.nimbrel.studio.ipc.focus.v1";
inline constexpr const char* kStudioIPCQuitNotification = "com.nimbrel.studio.ipc.quit.v1";
inline constexpr const char* kStudioIPCMusicProgressNotification = "com.nimbrel.studio.ipc.musicProgress.v1";
inline constexpr const char* kStudioIPCToastNotification = "com.nimbrel.studio.ipc.toast.v1";

// A message is accepted only this close to the receiver's clock, in either direction.
inline constexpr std::int64_t kIPCTimeWindowMillis = 120'000;

// Nonce lengths a receiver accepts, both included. A nonce holds only letters, digits, "-" and "_".
inline constexpr std::size_t kMinNonceLength = 16;
inline constexpr std::size_t kMaxNonceLength = 64;

using platform::NotificationUserInfo;

// HMAC-SHA-256 of `text` under `key`, 32 raw bytes.
std::string hmacSha256(const SessionKey& key, std::string_view text);

// The text a message's signature covers.
std::string ipcSignedText(std::string_view name, std::string_view ts, std::string_view nonce,
                          std::string_view payload);

// Returns `entries` with "ts", "nonce" and "sig" set for the message `name` carrying `payload`.
NotificationUserInfo signIPCEnvelope(std::string_view name, std::string_view payload,
                                     NotificationUserInfo entries, const SessionKey& key);
// The same with a given sending time.
NotificationUserInfo signIPCEnvelope(std::string_view name, std::string_view payload,
                                     NotificationUserInfo entries, const SessionKey& key,
                                     std::int64_t tsMillis);

// True when the message is authentic, within the time window of the receiver's clock and not seen
// before; only then does it enter `window`. Silent on failure.
bool verifyIPCEnvelope(const NotificationUserInfo* userInfo, std::string_view name, std::string_view payload,
                       const SessionKey& key, StudioIPCReplayWindow& window);
// The same against a given receiver clock.
bool verifyIPCEnvelope(const NotificationUserInfo* userInfo, std::string_view name, std::string_view payload,
                       const SessionKey& key, StudioIPCReplayWindow& window, std::int64_t nowMillis);

// The text under `key`, or none when absent or not a text.
const std::string* userInfoText(const NotificationUserInfo& userInfo, const std::string& key);

// Parses base-10 signed 64-bit text: an optional sign, then digits only, no overflow.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);
