#include "shared/link/IPCEnvelope.h"
#include "shared/link/IPCFiles.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kNow = 5'000'000;
const char* const kName = kStudioIPCCommandNotification;
const std::string kPayload = R"({"action":"requestState"})";

SessionKey testKey(unsigned char seed = 7) {
    SessionKey key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<unsigned char>(seed + i);
    }
    return key;
}

// An envelope built by hand, so each part can be chosen.
NotificationUserInfo envelope(const std::string& ts, const std::string& nonce,
                              const std::string& payload = kPayload, const char* name = kName,
                              const SessionKey& key = testKey()) {
    return {{"ts", ts},
            {"nonce", nonce},
            {"sig", hexString(hmacSha256(key, ipcSignedText(name, ts, nonce, payload)))}};
}

bool verify(const NotificationUserInfo& info, StudioIPCReplayWindow& window,
            const std::string& payload = kPayload, const char* name = kName) {
    return verifyIPCEnvelope(&info, name, payload, testKey(), window, kNow);
}

} // namespace

TEST(Envelope, SignedMessageVerifiesOnceAndKeepsItsOwnEntries) {
    StudioIPCReplayWindow window;
    NotificationUserInfo info =
        signIPCEnvelope(kName, kPayload, {{"json", kPayload}, {"ts", std::string("old")}}, testKey(), kNow);
    EXPECT_EQ(std::get<std::string>(info.at("json")), kPayload);
    EXPECT_EQ(std::get<std::string>(info.at("ts")), std::to_string(kNow));
    EXPECT_EQ(std::get<std::string>(info.at("nonce")).size(), 32u);
    EXPECT_TRUE(verify(info, window));
    EXPECT_FALSE(verify(info, window)) << "a replay";
    EXPECT_FALSE(verifyIPCEnvelope(nullptr, kName, kPayload, testKey(), window, kNow));
    EXPECT_FALSE(verifyIPCEnvelope(&info, kName, kPayload, testKey(9), window, kNow)) << "another key";
}

TEST(Envelope, TimeWindowBoundaryInBothDirections) {
    const std::vector<std::pair<std::int64_t, bool>> cases = {
        {0, true}, {120'000, true}, {-120'000, true}, {120'001, false}, {-120'001, false}};
    for (auto [offset, accepted] : cases) {
        StudioIPCReplayWindow window;
        EXPECT_EQ(verify(envelope(std::to_string(kNow + offset), makeIPCNonce()), window), accepted)
            << offset;
    }
    StudioIPCReplayWindow window;
    EXPECT_FALSE(verify(envelope("-9223372036854775808", makeIPCNonce()), window)) << "no overflow";
}

TEST(Envelope, MalformedFieldsAreRejected) {
    const std::string ts = std::to_string(kNow);
    const std::string nonce16(16, 'a'), nonce64(64, 'b'), nonce15(15, 'c'), nonce65(65, 'd');
    NotificationUserInfo upper = envelope(ts, makeIPCNonce());
    std::string sig = std::get<std::string>(upper.at("sig"));
    for (char& c : sig) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    upper["sig"] = sig;

    auto withSig = [&](std::string s) {
        NotificationUserInfo info = envelope(ts, makeIPCNonce());
        info["sig"] = std::move(s);
        return info;
    };
    std::string good = std::get<std::string>(envelope(ts, "n1n1n1n1n1n1n1n1n1").at("sig"));
    std::string changed = good;
    changed[10] = changed[10] == '0' ? '1' : '0';
    NotificationUserInfo changedSig = envelope(ts, "n1n1n1n1n1n1n1n1n1");
    changedSig["sig"] = changed;
    NotificationUserInfo numericTs = envelope(ts, makeIPCNonce());
    numericTs["ts"] = static_cast<double>(kNow);
    NotificationUserInfo missingNonce = envelope(ts, makeIPCNonce());
    missingNonce.erase("nonce");

    const std::vector<std::pair<const char*, std::pair<NotificationUserInfo, bool>>> cases = {
        {"16-character nonce", {envelope(ts, nonce16), true}},
        {"64-character nonce", {envelope(ts, nonce64), true}},
        {"15-character nonce", {envelope(ts, nonce15), false}},
        {"65-character nonce", {envelope(ts, nonce65), false}},
        {"nonce of letters, digits, - and _", {envelope(ts, "aZ09-_aZ09-_aZ09-_"), true}},
        {"nonce with a bar", {envelope(ts, "n1n1n1n1n1n1n1n1|x"), false}},
        {"nonce with a space", {envelope(ts, "n1n1n1n1 n1n1n1n1n1"), false}},
        {"nonce with a non-ASCII letter", {envelope(ts, "n1n1n1n1n1n1n1n1\xc3\xa9"), false}},
        {"missing nonce", {missingNonce, false}},
        {"uppercase signature", {upper, true}},
        {"63-character signature", {withSig(std::string(63, 'a')), false}},
        {"65-character signature", {withSig(std::string(65, 'a')), false}},
        {"non-hexadecimal pair", {withSig(std::string(62, 'a') + "zz"), false}},
        {"one signature character changed", {changedSig, false}},
        {"ts as a number", {numericTs, false}},
        {"empty ts", {envelope("", makeIPCNonce()), false}},
        {"ts with a plus sign signed as sent", {envelope("+" + ts, makeIPCNonce()), true}},
    };
    for (const auto& [name, c] : cases) {
        StudioIPCReplayWindow window;
        EXPECT_EQ(verify(c.first, window), c.second) << name;
    }
}

TEST(Envelope, AnyChangedPartInvalidatesTheSignature) {
    const std::string ts = std::to_string(kNow);
    const std::string nonce = makeIPCNonce();
    NotificationUserInfo base = envelope(ts, nonce);
    std::vector<std::pair<const char*, NotificationUserInfo>> tampered;
    NotificationUserInfo plusTs = base;
    plusTs["ts"] = "+" + ts;
    tampered.emplace_back("plus sign before ts", plusTs);
    NotificationUserInfo otherNonce = base;
    std::string n = nonce;
    n[0] = n[0] == 'a' ? 'b' : 'a';
    otherNonce["nonce"] = n;
    tampered.emplace_back("nonce character", otherNonce);
    for (const auto& [name, info] : tampered) {
        StudioIPCReplayWindow window;
        EXPECT_FALSE(verify(info, window)) << name;
    }
    StudioIPCReplayWindow window;
    std::string payload = kPayload;
    payload[3] = 'X';
    EXPECT_FALSE(verify(base, window, payload)) << "payload character";
    EXPECT_FALSE(verify(base, window, kPayload, kStudioIPCStateNotification)) << "another name";
    EXPECT_TRUE(verify(base, window)) << "rejections did not enter the window";
}

TEST(Envelope, ReplayWindowKeysByNameAndNonce) {
    StudioIPCReplayWindow window;
    const std::string ts = std::to_string(kNow);
    const std::string nonce = makeIPCNonce();
    EXPECT_TRUE(verify(envelope(ts, nonce), window));
    EXPECT_TRUE(verify(envelope(ts, nonce, "quit", kStudioIPCQuitNotification), window, "quit",
                       kStudioIPCQuitNotification));
    EXPECT_FALSE(verify(envelope(ts, nonce), window));

    // A forged message with a nonce does not use the nonce up.
    StudioIPCReplayWindow fresh;
    NotificationUserInfo forged = envelope(ts, nonce, kPayload, kName, testKey(99));
    EXPECT_FALSE(verify(forged, fresh));
    EXPECT_TRUE(verify(envelope(ts, nonce), fresh));
}

TEST(Envelope, BytesMovedBetweenNonceAndPayloadDoNotMakeANewMessage) {
    // The signed text "name|ts|nonce|payload" is the same for a nonce that took the payload's head.
    StudioIPCReplayWindow window;
    const std::string ts = std::to_string(kNow);
    const std::string nonce = makeIPCNonce();
    const std::string payload = "head|" + kPayload;
    NotificationUserInfo captured = envelope(ts, nonce, payload);
    ASSERT_TRUE(verify(captured, window, payload));
    NotificationUserInfo shifted = captured;
    shifted["nonce"] = nonce + "|head";
    EXPECT_FALSE(verify(shifted, window, kPayload));
}

TEST(Envelope, TheWindowNearTheClocksEndDoesNotOverflow) {
    StudioIPCReplayWindow window;
    const std::int64_t now = INT64_MAX - 10;
    const NotificationUserInfo captured = envelope(std::to_string(INT64_MAX - 5), makeIPCNonce());
    ASSERT_TRUE(verifyIPCEnvelope(&captured, kName, kPayload, testKey(), window, now));
    // A later message makes the window forget what has expired; the captured one has not.
    const NotificationUserInfo other = envelope(std::to_string(now), makeIPCNonce());
    EXPECT_TRUE(verifyIPCEnvelope(&other, kName, kPayload, testKey(), window, now + 1));
    EXPECT_FALSE(verifyIPCEnvelope(&captured, kName, kPayload, testKey(), window, now + 2));
    EXPECT_EQ(window.size(), 2u);
}

TEST(Envelope, ReplayWindowRemembersForTheWholeTimeWindow) {
    StudioIPCReplayWindow window;
    const NotificationUserInfo captured = envelope(std::to_string(kNow), makeIPCNonce());
    ASSERT_TRUE(verify(captured, window));
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(verify(envelope(std::to_string(kNow), makeIPCNonce()), window));
    }
    EXPECT_FALSE(verify(captured, window)) << "still remembered after many newer messages";
    EXPECT_FALSE(
        verifyIPCEnvelope(&captured, kName, kPayload, testKey(), window, kNow + kIPCTimeWindowMillis));

    // Once the messages can no longer pass the time window, their keys are let go.
    NotificationUserInfo later = envelope(std::to_string(kNow + 3 * kIPCTimeWindowMillis), makeIPCNonce());
    EXPECT_TRUE(
        verifyIPCEnvelope(&later, kName, kPayload, testKey(), window, kNow + 3 * kIPCTimeWindowMillis));
    EXPECT_EQ(window.size(), 1u);
}

TEST(Envelope, DecimalTimestampParsing) {
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
        {"0", 0},
        {"+42", 42},
        {"-42", -42},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(parseDecimalInt64(text), value) << text;
    }
}
