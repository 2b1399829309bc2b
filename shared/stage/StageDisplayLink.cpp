#include "shared/stage/StageDisplayLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kMinimumGap = 0.003;

} // namespace

StageDisplayLink::StageDisplayLink(Tick tick) : tick_(std::move(tick)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
    schedule();
}

double StageDisplayLink::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double StageDisplayLink::period() const {
    const float rate = range_.preferred > 0 ? range_.preferred : 60.0f;
    return 1.0 / std::clamp(static_cast<double>(rate), 1.0, 1000.0);
}

void StageDisplayLink::setPreferredFrameRateRange(StageFrameRateRange range) {
    if (range == range_) {
        return;
    }
    range_ = range;
    if (!paused_ && !invalidated_) {
        // The next tick comes one new period after the last one, not later than already planned.
        nextTick_ = std::min(nextTick_, std::max(now(), timestamp_ + period()));
        schedule();
    }
}

void StageDisplayLink::setPaused(bool paused) {
    if (paused == paused_ || invalidated_) {
        paused_ = paused;
        return;
    }
    paused_ = paused;
    if (paused) {
        timer_.stop();
    } else {
        nextTick_ = now() + period();
        schedule();
    }
}

void StageDisplayLink::invalidate() {
    invalidated_ = true;
    timer_.stop();
}

void StageDisplayLink::schedule() {
    if (paused_ || invalidated_) {
        return;
    }
    if (nextTick_ <= 0) {
        nextTick_ = now() + period();
    }
    const double wait = std::max(nextTick_ - now(), 0.0);
    timer_.start(static_cast<int>(std::lround(wait * 1000)));
}

void StageDisplayLink::fire() {
    if (paused_ || invalidated_) {
        return;
    }
    const double step = period();
    const double current = now();
    // Ticks the main thread was too busy for are dropped, not queued.
    double tickTime = nextTick_;
    if (current - tickTime > step) {
        tickTime += std::floor((current - tickTime) / step) * step;
    }
    timestamp_ = tickTime;
    targetTimestamp_ = tickTime + step;
    nextTick_ = targetTimestamp_;
    if (tick_) {
        tick_(*this);
    }
    // A frame that overran its period leaves the event loop a moment before the next one, so that
    // input, screen changes and the other timers are never starved by a slow device.
    nextTick_ = std::max(nextTick_, now() + kMinimumGap);
    schedule();
}
