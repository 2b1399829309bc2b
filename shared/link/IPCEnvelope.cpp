/*
 * Signs outgoing messages and checks incoming ones. The sender joins name, sending time, a fresh
 * nonce and the payload into one text, takes its HMAC under the session key and adds time, nonce
 * and signature to the entries. The receiver rebuilds the same text from what arrived, compares
 * the HMAC and then hands the nonce to the replay window. The payload itself is not added here, so
 * both sides must build it identically.
 */
#include "shared/link/IPCEnvelope.h"

#include "shared/link/IPCFiles.h"

#include "platform/Text.h"

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

bool withinWindow(std::int64_t ts, std::int64_t now) {
    // The subtraction is checked because `ts` comes from the message: a value near INT64_MIN would
    // overflow, and counts as outside the window. Sent at 1,000 and received at 121,000, the
    // difference is 120,000 and still passes; at 121,001 it fails.
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(now, ts, &difference)) {
        return false;
    }
    return difference >= -kIPCTimeWindowMillis && difference <= kIPCTimeWindowMillis;
}

// The characters our nonces are made of. Without "|" in a nonce, no byte can move between the
// nonce and the payload and leave the signed text the same.
bool isNonceText(std::string_view nonce) {
    if (nonce.size() < kMinNonceLength || nonce.size() > kMaxNonceLength) {
        return false;
    }
    return std::all_of(nonce.begin(), nonce.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

// The last moment a message sent at `sentAt` can pass the time window, at most INT64_MAX.
std::int64_t windowEnd(std::int64_t sentAt) {
    std::int64_t end = 0;
    return __builtin_add_overflow(sentAt, kIPCTimeWindowMillis, &end) ? INT64_MAX : end;
}

} // namespace

std::string hmacSha256(const SessionKey& key, std::string_view text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &length);
    return std::string(reinterpret_cast<const char*>(mac), length);
}

std::string ipcSignedText(std::string_view name, std::string_view ts, std::string_view nonce,
                          std::string_view payload) {
    std::string text;
    text.reserve(name.size() + ts.size() + nonce.size() + payload.size() + 3);
    // Name "a", time "5", nonce "n" and payload "quit" give "a|5|n|quit"; both sides must keep
    // this order and separator or no signature matches.
    text.append(name).append("|").append(ts).append("|").append(nonce).append("|").append(payload);
    return text;
}

NotificationUserInfo signIPCEnvelope(std::string_view name, std::string_view payload,
                                     NotificationUserInfo entries, const SessionKey& key) {
    return signIPCEnvelope(name, payload, std::move(entries), key, uptimeMilliseconds());
}

NotificationUserInfo signIPCEnvelope(std::string_view name, std::string_view payload,
                                     NotificationUserInfo entries, const SessionKey& key,
                                     std::int64_t tsMillis) {
    std::string ts = std::to_string(tsMillis);
    std::string nonce = makeIPCNonce();
    std::string sig = hexString(hmacSha256(key, ipcSignedText(name, ts, nonce, payload)));
    entries["ts"] = std::move(ts);
    entries["nonce"] = std::move(nonce);
    entries["sig"] = std::move(sig);
    return entries;
}

const std::string* userInfoText(const NotificationUserInfo& userInfo, const std::string& key) {
    auto it = userInfo.find(key);
    if (it == userInfo.end()) {
        return nullptr;
    }
    return std::get_if<std::string>(&it->second);
}

std::optional<std::int64_t> parseDecimalInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // "15" goes 0, -1, -15 and is negated at the end; "-15" stays as it is.
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        int digit = c - '0';
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_sub_overflow(value, digit, &value)) { // accumulate negatively to reach INT64_MIN
            return std::nullopt;
        }
    }
    if (!negative) {
        // 9223372036854775808 without a minus ends here: its positive value doesn't fit 64 bits,
        // and negating INT64_MIN would overflow.
        if (value == INT64_MIN) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

bool verifyIPCEnvelope(const NotificationUserInfo* userInfo, std::string_view name, std::string_view payload,
                       const SessionKey& key, StudioIPCReplayWindow& window) {
    return verifyIPCEnvelope(userInfo, name, payload, key, window, uptimeMilliseconds());
}

bool verifyIPCEnvelope(const NotificationUserInfo* userInfo, std::string_view name, std::string_view payload,
                       const SessionKey& key, StudioIPCReplayWindow& window, std::int64_t nowMillis) {
    if (!userInfo) {
        return false;
    }
    const std::string* ts = userInfoText(*userInfo, "ts");
    const std::string* nonce = userInfoText(*userInfo, "nonce");
    const std::string* sig = userInfoText(*userInfo, "sig");
    if (!ts) {
        return false;
    }
    std::optional<std::int64_t> sentAt = parseDecimalInt64(*ts);
    if (!sentAt || !nonce || !isNonceText(*nonce)) {
        return false;
    }
    if (!sig || sig->size() != 64 || !withinWindow(*sentAt, nowMillis)) {
        return false;
    }
    std::optional<std::string> claimed = platform::hexDecode(*sig);
    if (!claimed) {
        return false;
    }
    // Uses the time text as received, not the parsed number: "+5" and "5" parse alike but sign
    // differently.
    std::string expected = hmacSha256(key, ipcSignedText(name, *ts, *nonce, payload));
    // CRYPTO_memcmp reads the given length from both buffers, so the sizes must match first; its
    // running time doesn't depend on where the bytes differ.
    if (expected.size() != claimed->size() ||
        CRYPTO_memcmp(expected.data(), claimed->data(), expected.size()) != 0) {
        return false;
    }
    // Comes last so that a message failing an earlier check never takes up a nonce. The name in
    // the key keeps equal nonces of different notifications apart, and the entry's end time is the
    // moment after which the time check refuses the message anyway.
    std::string replayKey;
    replayKey.append(name).append(":").append(*nonce);
    return window.admit(replayKey, windowEnd(*sentAt), nowMillis);
}
