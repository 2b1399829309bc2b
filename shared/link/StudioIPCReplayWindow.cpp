#include "shared/link/StudioIPCReplayWindow.h"

StudioIPCReplayWindow& StudioIPCReplayWindow::shared() {
    static StudioIPCReplayWindow* window = new StudioIPCReplayWindow;
    return *window;
}

void StudioIPCReplayWindow::forgetExpired(std::int64_t nowMillis) {
    while (!expiryOrder.empty() && expiryOrder.begin()->first < nowMillis) {
        seenSet.erase(expiryOrder.begin()->second);
        expiryOrder.erase(expiryOrder.begin());
    }
}

bool StudioIPCReplayWindow::admit(const std::string& replayKey, std::int64_t expiresAtMillis,
                                  std::int64_t nowMillis) {
    std::lock_guard guard(lock);
    forgetExpired(nowMillis);
    if (seenSet.contains(replayKey)) {
        return false;
    }
    seenSet.emplace(replayKey, expiresAtMillis);
    expiryOrder.emplace(expiresAtMillis, replayKey);
    return true;
}

std::size_t StudioIPCReplayWindow::size() const {
    std::lock_guard guard(lock);
    return seenSet.size();
}
