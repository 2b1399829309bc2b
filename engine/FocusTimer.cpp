#include "engine/FocusTimer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The longest timer: one day. Longer counts are cut to it.
constexpr std::int64_t maxFocusMinutes = 1440;
constexpr int focusTickIntervalMs = 1000;

} // namespace

FocusTimer::FocusTimer(EngineState& state_, std::function<double()> clock, Host host_)
    : state(state_), focusTimerClock(std::move(clock)), host(std::move(host_)) {}

FocusTimer::~FocusTimer() = default;

std::int64_t FocusTimer::remainingSeconds() const {
    if (state.focusTimerTotalSeconds <= 0 || focusTimerEndUptime <= 0) {
        return 0;
    }
    const double remaining = std::ceil(focusTimerEndUptime - focusTimerClock());
    return remaining > 0 ? static_cast<std::int64_t>(remaining) : 0;
}

std::string FocusTimer::badgeText() const {
    const std::int64_t seconds = remainingSeconds();
    if (seconds <= 0) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "FOCUS %02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

void FocusTimer::start(std::int64_t minutes) {
    if (minutes < 1) {
        stop(false);
        return;
    }
    minutes = std::min(minutes, maxFocusMinutes);
    state.focusTimerTotalSeconds = minutes * 60;
    focusTimerEndUptime = focusTimerClock() + static_cast<double>(state.focusTimerTotalSeconds);
    host.showBadge(badgeText());
    host.started(minutes);
    if (!focusTickTimer) {
        focusTickTimer = std::make_unique<QTimer>();
        focusTickTimer->setInterval(focusTickIntervalMs);
        focusTickTimer->setTimerType(Qt::CoarseTimer);
        QTimer* timer = focusTickTimer.get();
        QObject::connect(timer, &QTimer::timeout, timer, [this] { tick(); });
        focusTickTimer->start();
    }
    host.menuChanged();
    host.stateChanged();
}

void FocusTimer::tick() {
    // A tick that outlived its timer finds nothing to count.
    if (state.focusTimerTotalSeconds <= 0) {
        return;
    }
    if (remainingSeconds() == 0) {
        stop(true);
        return;
    }
    host.showBadge(badgeText());
    host.stateChanged();
}

void FocusTimer::stop(bool completed) {
    if (focusTickTimer) {
        focusTickTimer->stop();
        focusTickTimer.reset();
    }
    state.focusTimerTotalSeconds = 0;
    focusTimerEndUptime = 0;
    host.showBadge({});
    if (completed) {
        host.completed();
    }
    host.menuChanged();
    host.stateChanged();
}
