/*
 * Posts the focus, quit, music progress and toast notices and checks them on the receiving side.
 * Each post function loads the session key, sends nothing without one, and signs a payload text
 * built for its notice. The matching receiver rebuilds that payload, from the received entries
 * where the notice has values, and succeeds only if it verifies. The two payload expressions of a
 * notice must therefore change together. The receivers share one replay window, so a second decode
 * of the same entries fails.
 */
#include "shared/link/LinkNotices.h"

#include "shared/link/IPCEnvelope.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text` that encodes a code point other than
// NUL; 0 when there is none.
std::size_t carriedSequenceLength(std::string_view text) {
    // Byte 0 is read straight away, so `text` must not be empty; the loop in carriedText ensures
    // that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x01 && lead <= 0x7F) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The size test comes first, so a cut-off sequence is never read past its end. The euro sign
    // E2 82 AC passes: lead E2 sets length 3, 82 lies in 80 to BF, and so does AC.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The bus carries only well-formed UTF-8 without NUL and would change any other text on the way, which
// breaks the signature; each byte it can't carry becomes U+FFFD before the notice is signed.
std::string carriedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = carriedSequenceLength(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Skips one byte, not the whole broken sequence, so a valid character right after it
            // survives: E2 82 followed by "A" becomes two U+FFFD and then "A".
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

std::string progressPayload(const std::string& trackId, const std::string& posBits,
                            const std::string& durBits, bool playing, const std::string& error) {
    // Track "t1" at 0.0 of 1.0 seconds, playing and without error, gives
    // "t1|0|4607182418800017408|1|".
    return trackId + "|" + posBits + "|" + durBits + "|" + (playing ? "1" : "0") + "|" + error;
}

} // namespace

std::string doubleBitsText(double value) {
    // The bit pattern written as a decimal integer carries the value exactly, with no rounding or
    // formatting differences between the two sides; 1.0 becomes 4607182418800017408.
    return std::to_string(std::bit_cast<std::uint64_t>(value));
}

std::optional<double> doubleFromBitsText(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t bits = 0;
    // Digits alone can still exceed 64 bits: 18446744073709551616 is 2^64 and gives a range error,
    // hence none.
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
    // The notice has no values, so a fixed word serves as payload; verifyQuitNotice must use the
    // same one.
    center.post(kStudioIPCQuitNotification, signIPCEnvelope(kStudioIPCQuitNotification, "quit", {}, *key));
}

void postMusicProgress(platform::NotificationCenter& center, const std::string& trackId, bool isPlaying,
                       const std::string& errorMessage, double positionSeconds, double durationSeconds) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return;
    }
    // The cleaned texts go into both the entries and the payload; signing the raw ones would make
    // the check fail whenever a byte was replaced.
    const std::string track = carriedText(trackId);
    const std::string error = carriedText(errorMessage);
    const std::string posBits = doubleBitsText(positionSeconds);
    const std::string durBits = doubleBitsText(durationSeconds);
    // decodeMusicProgress takes the times from the bit texts, which the payload covers; "pos" and
    // "dur" aren't part of it.
    NotificationUserInfo entries = {
        {"trackId", track},   {"pos", positionSeconds}, {"posBits", posBits}, {"dur", durationSeconds},
        {"durBits", durBits}, {"playing", isPlaying},   {"error", error}};
    center.post(kStudioIPCMusicProgressNotification,
                signIPCEnvelope(kStudioIPCMusicProgressNotification,
                                progressPayload(track, posBits, durBits, isPlaying, error),
                                std::move(entries), *key));
}

void postToastNotice(platform::NotificationCenter& center, const std::string& message) {
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return;
    }
    const std::string text = carriedText(message);
    center.post(kStudioIPCToastNotification,
                signIPCEnvelope(kStudioIPCToastNotification, "message=" + text, {{"message", text}}, *key));
}

std::optional<StudioFocusRequest> decodeFocusRequest(const NotificationUserInfo& userInfo) {
    std::optional<SessionKey> key = loadSessionKey();
    const std::string* pond = userInfoText(userInfo, "pond");
    if (!key || !pond ||
        !verifyIPCEnvelope(&userInfo, kStudioIPCFocusNotification, "pond=" + *pond, *key,
                           StudioIPCReplayWindow::shared())) {
        return std::nullopt;
    }
    // Any text but "1" reads as false.
    return StudioFocusRequest{*pond == "1"};
}

bool verifyQuitNotice(const NotificationUserInfo& userInfo) {
    std::optional<SessionKey> key = loadSessionKey();
    // The && keeps `key` from being dereferenced when none could be loaded.
    return key && verifyIPCEnvelope(&userInfo, kStudioIPCQuitNotification, "quit", *key,
                                    StudioIPCReplayWindow::shared());
}

std::optional<std::string> decodeToastNotice(const NotificationUserInfo& userInfo) {
    std::optional<SessionKey> key = loadSessionKey();
    const std::string* message = userInfoText(userInfo, "message");
    // An empty message is turned down before verification, so its nonce is not recorded.
    if (!key || !message || message->empty() ||
        !verifyIPCEnvelope(&userInfo, kStudioIPCToastNotification, "message=" + *message, *key,
                           StudioIPCReplayWindow::shared())) {
        return std::nullopt;
    }
    return *message;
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
    // An entry of another type than bool counts as missing.
    const bool* playing = playingEntry == userInfo.end() ? nullptr : std::get_if<bool>(&playingEntry->second);
    const std::string* error = userInfoText(userInfo, "error");
    if (!trackId || !posBits || !durBits || !playing || !error) {
        return std::nullopt;
    }
    // Parsing before verifying means a malformed number fails without using up the nonce.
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
