// Envelope verification on outside input: the fields are split at NUL bytes into
// name selector, ts, nonce, sig, payload and the music-progress bit texts.
// Seeds: fuzz/link/corpus/envelope.
#include "shared/link/IPCEnvelope.h"
#include "shared/link/LinkNotices.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && out.size() < 7) {
            out.emplace_back();
        } else {
            out.back().push_back(static_cast<char>(data[i]));
        }
    }
    out.resize(7);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const names[] = {kStudioIPCCommandNotification,       kStudioIPCStateNotification,
                                        kStudioIPCFocusNotification,         kStudioIPCQuitNotification,
                                        kStudioIPCMusicProgressNotification, kStudioIPCToastNotification};
    // A window of its own for each input: one shared window under a fixed clock would keep every
    // signed copy's key and grow without end.
    StudioIPCReplayWindow window;
    SessionKey key{};
    key.fill(0x5a);

    std::vector<std::string> f = fields(data, size);
    const char* name = names[(f[0].empty() ? 0 : static_cast<unsigned char>(f[0][0])) % std::size(names)];
    NotificationUserInfo info = {{"ts", f[1]}, {"nonce", f[2]}, {"sig", f[3]}};
    const std::int64_t now = 1'000'000;
    if (verifyIPCEnvelope(&info, name, f[4], key, window, now)) {
        // Only a message signed under the key can pass; the fuzzer has no way to forge one.
        std::abort();
    }
    // A correctly signed copy passes once and only once.
    NotificationUserInfo signedInfo = signIPCEnvelope(name, f[4], {}, key, now);
    if (!verifyIPCEnvelope(&signedInfo, name, f[4], key, window, now) ||
        verifyIPCEnvelope(&signedInfo, name, f[4], key, window, now)) {
        std::abort();
    }
    parseDecimalInt64(f[1]);
    if (std::optional<double> value = doubleFromBitsText(f[5])) {
        std::optional<double> back = doubleFromBitsText(doubleBitsText(*value));
        if (!back || std::memcmp(&*back, &*value, sizeof(double)) != 0) {
            std::abort();
        }
    }
    return 0;
}
