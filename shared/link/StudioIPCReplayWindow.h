#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

// The per-process memory of accepted link messages. A key is remembered for as long as its message
// could still pass the time window, so a captured message can't be replayed however many newer
// messages arrive in between. Only messages whose signature passed are admitted, which bounds the
// memory by the genuine traffic of the time window.
class StudioIPCReplayWindow {
public:
    // The process-wide window, created on first use.
    static StudioIPCReplayWindow& shared();

    // True when `replayKey` is not remembered; it is then remembered until the receiver's clock
    // passes `expiresAtMillis`. Keys whose time has passed are forgotten. Thread-safe.
    bool admit(const std::string& replayKey, std::int64_t expiresAtMillis, std::int64_t nowMillis);

    std::size_t size() const;

private:
    void forgetExpired(std::int64_t nowMillis);

    mutable std::mutex lock;
    std::unordered_map<std::string, std::int64_t> seenSet;
    std::multimap<std::int64_t, std::string> expiryOrder;
};
