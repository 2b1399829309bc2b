#pragma once

#include "engine/EngineState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

// The focus timer: a countdown of whole minutes on the monotonic clock, ticking once a second. Its
// length is the engine's state (focusTimerTotalSeconds, which the studio shows); what shows it (the
// badge on every stage, the toasts, the celebration at its end) is the engine's, through the Host.
// Main thread.
class FocusTimer final {
public:
    // What the timer asks of the engine that holds it; every hook is set.
    struct Host {
        // The badge of every stage: "FOCUS mm:ss", or empty when no timer runs.
        std::function<void(const std::string& badge)> showBadge;
        // A timer of `minutes` started (or restarted).
        std::function<void(std::int64_t minutes)> started;
        // The timer ran out.
        std::function<void()> completed;
        // The status menu shows whether a timer runs.
        std::function<void()> menuChanged;
        // Something the studio shows changed.
        std::function<void()> stateChanged;
    };

    // `clock`: seconds of the monotonic clock.
    FocusTimer(EngineState& state, std::function<double()> clock, Host host);
    ~FocusTimer();
    FocusTimer(const FocusTimer&) = delete;
    FocusTimer& operator=(const FocusTimer&) = delete;

    // Starts (or restarts) a timer of `minutes`, held to 1...1440; fewer than 1 is a stop.
    void start(std::int64_t minutes);
    // Ends the timer; `completed`: it ran out.
    void stop(bool completed);
    // What the tick timer runs once a second while a timer runs.
    void tick();

    // Whole seconds left, rounded up; 0 when idle or at the end.
    std::int64_t remainingSeconds() const;
    // "FOCUS mm:ss" while a timer runs, else empty.
    std::string badgeText() const;
    // Where the countdown ends on the clock; 0 when idle.
    double endUptime() const { return focusTimerEndUptime; }
    // The tick timer while a timer runs (one for the whole run, restarts included), else null.
    const QTimer* tickTimer() const { return focusTickTimer.get(); }

private:
    EngineState& state;
    std::function<double()> focusTimerClock;
    Host host;
    double focusTimerEndUptime = 0;
    std::unique_ptr<QTimer> focusTickTimer;
};
