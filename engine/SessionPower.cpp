#include "engine/SessionPower.h"

#include "platform/Power.h"

#include <QPointer>

namespace {

constexpr const char* assertionName = "Nimbrel Live Display Active";

} // namespace

SessionPower::SessionPower(double launchUptime) : lastWakeUptime_(launchUptime) {}

SessionPower::~SessionPower() = default;

void SessionPower::displaysWoke(double uptime) {
    displayAsleep_ = false;
    lastWakeUptime_ = uptime;
}

void SessionPower::sessionLockTold() {
    isSessionLocked_ = true;
    sessionLockAnswer_ = true;
}

void SessionPower::sessionUnlockTold() {
    isSessionLocked_ = false;
    sessionLockAnswer_ = false;
}

std::int64_t SessionPower::beginWakeRecovery(double uptime) {
    const std::int64_t generation = ++wakeRecoveryGeneration_;
    displaysWoke(uptime);
    return generation;
}

bool SessionPower::wakeRecoveryIsCurrent(std::int64_t generation) const {
    return generation == wakeRecoveryGeneration_ && !displayAsleep_ && !isSessionLocked_;
}

void SessionPower::askSessionLock(std::function<void(bool locked)> then, bool fresh) {
    if (then) {
        (sessionLockQuestionPending_ && fresh ? sessionLockLateWaiters_ : sessionLockWaiters_)
            .push_back(std::move(then));
    }
    if (sessionLockQuestionPending_) {
        return;
    }
    sessionLockQuestionPending_ = true;
    QPointer<SessionPower> self(this);
    platform::askSessionScreenLocked(this, [self](bool locked) {
        if (!self) {
            return;
        }
        self->sessionLockQuestionPending_ = false;
        self->sessionLockAnswer_ = locked;
        const auto waiters = std::move(self->sessionLockWaiters_);
        self->sessionLockWaiters_.clear();
        // Late waiters start the next question; whoever joins it meanwhile is served by it too.
        if (!self->sessionLockLateWaiters_.empty()) {
            self->sessionLockWaiters_ = std::move(self->sessionLockLateWaiters_);
            self->sessionLockLateWaiters_.clear();
            self->askSessionLock();
        }
        for (const auto& waiter : waiters) {
            if (!self) {
                return;
            }
            waiter(locked);
        }
    });
}

void SessionPower::watchSession(platform::SessionEvents events) {
    sessionWatch_ = platform::watchSession(std::move(events));
}

void SessionPower::stopWatchingSession() {
    sessionWatch_.reset();
}

void SessionPower::updateDisplaySleepAssertion(bool wantedBySettings) {
    const bool wanted = !manualPaused_ && !displayAsleep_ && !isSessionLocked_ && wantedBySettings;
    if (!wanted) {
        releaseDisplaySleepAssertion();
        return;
    }
    if (sleepAssertionID_ != 0) {
        return;
    }
    if (!displaySleepInhibitor_) {
        displaySleepInhibitor_ = std::make_unique<platform::DisplaySleepInhibitor>();
    }
    QPointer<SessionPower> self(this);
    sleepAssertionID_ =
        displaySleepInhibitor_->inhibit("Nimbrel", assertionName, this, [self](std::uint32_t id) {
            if (self && self->sleepAssertionID_ == id) {
                self->sleepAssertionID_ = 0;
            }
        });
}

void SessionPower::releaseDisplaySleepAssertion() {
    if (sleepAssertionID_ != 0 && displaySleepInhibitor_) {
        displaySleepInhibitor_->release(sleepAssertionID_);
    }
    sleepAssertionID_ = 0;
}

void SessionPower::observePowerSource(std::function<void()> changed) {
    if (powerSourceRunLoopSource_) {
        return;
    }
    powerSourceRunLoopSource_ = platform::watchPowerSource(std::move(changed));
}

void SessionPower::observeLowPowerOrHot(std::function<void(bool lowPowerOrHot)> changed,
                                        const std::filesystem::path& thermalRoot,
                                        std::chrono::milliseconds pollInterval) {
    if (lowPowerOrHotWatch_) {
        return;
    }
    lowPowerOrHotWatch_ = platform::watchLowPowerOrHot(std::move(changed), thermalRoot, pollInterval);
}

void SessionPower::stopWatchingPower() {
    powerSourceRunLoopSource_.reset();
    lowPowerOrHotWatch_.reset();
}
