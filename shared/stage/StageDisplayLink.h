#pragma once

#include <QTimer>

#include <functional>

#include "shared/stage/StagePacing.h"

// The frame clock of one stage: ticks on the main thread at the preferred rate of its range, with
// the time of the tick and of the frame it prepares (seconds on the monotonic clock). A paused or
// invalidated link keeps no timer running. Main thread only.
class StageDisplayLink {
public:
    using Tick = std::function<void(StageDisplayLink& link)>;

    explicit StageDisplayLink(Tick tick);
    StageDisplayLink(const StageDisplayLink&) = delete;
    StageDisplayLink& operator=(const StageDisplayLink&) = delete;

    void setPreferredFrameRateRange(StageFrameRateRange range);
    StageFrameRateRange preferredFrameRateRange() const { return range_; }

    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    // Stops for good: no tick after this.
    void invalidate();

    // The time of the current tick and the time the frame it prepares is shown.
    double timestamp() const { return timestamp_; }
    double targetTimestamp() const { return targetTimestamp_; }

    // The monotonic clock the link reads, in seconds.
    static double now();

private:
    double period() const;
    void schedule();
    void fire();

    Tick tick_;
    QTimer timer_;
    StageFrameRateRange range_{30, 60, 60};
    bool paused_ = false;
    bool invalidated_ = false;
    double timestamp_ = 0;
    double targetTimestamp_ = 0;
    double nextTick_ = 0;
};
