#pragma once

#include "platform/Session.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class DisplaySleepInhibitor;
}

// The engine's run state as the session and the machine's power set it: the user's pause, the displays
// asleep, the session locked (as logind's signals tell and its answers find), the wake-ups and their
// delayed steps, the display-sleep inhibition, and the watches of the power source and of the
// power-saver profile and heat. The engine calls its handlers where the events arrive and reacts to
// them itself; the service keeps the state and talks to logind and the inhibition services.
// Main thread; the replies it waits for come back on it.
class SessionPower final : public QObject {
public:
    // `launchUptime`: the uptime of the engine's start, which counts as the last wake until one comes.
    explicit SessionPower(double launchUptime);
    ~SessionPower() override;
    SessionPower(const SessionPower&) = delete;
    SessionPower& operator=(const SessionPower&) = delete;

    // --- Run state ---
    bool manualPaused() const { return manualPaused_; }
    bool displayAsleep() const { return displayAsleep_; }
    bool isSessionLocked() const { return isSessionLocked_; }
    // The user's pause (the status item's "Pause").
    void setManualPaused(bool paused) { manualPaused_ = paused; }
    // The displays went dark (sleep, lock).
    void displaysWentDark() { displayAsleep_ = true; }
    // A screen reports itself awake at `uptime`.
    void displaysWoke(double uptime);
    // logind's Lock signal: locked, and logind's answer is taken as locked too.
    void sessionLockTold();
    // A lock that no signal told, found by asking logind.
    void sessionLockFound() { isSessionLocked_ = true; }
    // The unlock: neither locked nor answered locked.
    void sessionUnlockTold();

    // --- Wake ---
    // The uptime of the last wake (the engine's start before the first).
    double lastWakeUptime() const { return lastWakeUptime_; }
    // Counts the wake-ups whose delayed steps may run: only the newest one's do.
    std::int64_t wakeRecoveryGeneration() const { return wakeRecoveryGeneration_; }
    // The displays woke at `uptime` into an unlocked session: awake, and a new generation returned.
    std::int64_t beginWakeRecovery(double uptime);
    // A delayed step of wake `generation` still applies: no newer wake, no sleep or lock since.
    bool wakeRecoveryIsCurrent(std::int64_t generation) const;

    // --- The session lock as logind answers ---
    // logind's last answer on the session lock, or what its signals told since; never waits.
    bool isSessionScreenLocked() const { return sessionLockAnswer_; }
    // logind is being asked now.
    bool sessionLockQuestionPending() const { return sessionLockQuestionPending_; }
    // Asks logind again on the service worker (one question at a time); `then` runs on the main thread
    // with the answer once isSessionScreenLocked holds it. A `fresh` waiter that comes while a question
    // is out gets the answer of one asked after it.
    void askSessionLock(std::function<void(bool locked)> then = {}, bool fresh = false);
    // Tells of sleep, wake, lock and unlock from now until stopWatchingSession.
    void watchSession(platform::SessionEvents events);
    void stopWatchingSession();

    // --- Display sleep ---
    // The display-sleep inhibition's id; 0 when none is held.
    std::uint32_t sleepAssertionID() const { return sleepAssertionID_; }
    // Holds the inhibition while `wantedBySettings` and neither paused, asleep nor locked, else lets it
    // go. A refused inhibition puts the id back to 0 once the services said no; the next call tries
    // again.
    void updateDisplaySleepAssertion(bool wantedBySettings);
    void releaseDisplaySleepAssertion();

    // --- Power ---
    // The system asks for less power or heat (the power-saver profile, a hot machine).
    bool isLowPowerOrHot() const { return isLowPowerOrHot_; }
    // What the low-power watch tells.
    void lowPowerOrHotChanged(bool lowPowerOrHot) { isLowPowerOrHot_ = lowPowerOrHot; }
    // Installs the power source's watch once; `changed` runs on every change.
    void observePowerSource(std::function<void()> changed);
    // Installs the watch of the power-saver profile and of the thermal zones under `thermalRoot` (read
    // every `pollInterval`) once; `changed` runs with each new verdict.
    void observeLowPowerOrHot(std::function<void(bool lowPowerOrHot)> changed,
                              const std::filesystem::path& thermalRoot,
                              std::chrono::milliseconds pollInterval);
    // The quit: both power watches removed.
    void stopWatchingPower();

private:
    bool manualPaused_ = false;
    bool displayAsleep_ = false;
    bool isSessionLocked_ = false;

    double lastWakeUptime_;
    std::int64_t wakeRecoveryGeneration_ = 0;

    std::unique_ptr<platform::SessionWatch> sessionWatch_;
    bool sessionLockAnswer_ = false;
    bool sessionLockQuestionPending_ = false;
    std::vector<std::function<void(bool)>> sessionLockWaiters_;
    // Waiters that need an answer newer than the question out now; asked once more after it.
    std::vector<std::function<void(bool)>> sessionLockLateWaiters_;

    std::uint32_t sleepAssertionID_ = 0;
    // The display-sleep inhibitions that sleepAssertionID_ names; made on first use.
    std::unique_ptr<platform::DisplaySleepInhibitor> displaySleepInhibitor_;

    // The power-source observer; empty until observePowerSource.
    std::unique_ptr<QObject> powerSourceRunLoopSource_;
    bool isLowPowerOrHot_ = false;
    std::unique_ptr<QObject> lowPowerOrHotWatch_;
};
