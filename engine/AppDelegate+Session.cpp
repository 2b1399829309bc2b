#include "engine/AppDelegate.h"
#include "engine/SoundDirector.h"

#include "platform/Session.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/stage/MetalStageController.h"

#include <QTimer>

// The engine's housekeeping tick; the displays and the machine going to sleep, the session lock, the
// wake-up and unlock that follow, and a change of workspace.

namespace {

// The wake refresh runs at once and again after these delays, for displays that come back slowly.
constexpr int firstWakeRepeatMs = 750;
constexpr int secondWakeRepeatMs = 2200;

} // namespace

void AppDelegate::goDark(bool releaseAssertion) {
    power.displaysWentDark();
    removeGlobalClickMonitor();
    updateDesktopCursorTimer();
    if (releaseAssertion) {
        releaseDisplaySleepAssertion();
    }
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        stage->externalPaused = true;
        stage->updateHaltState();
    }
    syncAudioEngine();
}

void AppDelegate::applyPauseState() {
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
    if (!isScreenSaverActive) {
        for (const std::shared_ptr<MetalStageController>& stage : stages) {
            stage->externalPaused = power.manualPaused() || power.displayAsleep() || power.isSessionLocked();
            stage->updateHaltState();
        }
    }
    evaluateWindowCoverage();
}

void AppDelegate::handleScreensSleep() {
    saveSharedPond(true);
    if (power.isSessionScreenLocked()) {
        power.sessionLockFound();
    }
    QPointer<AppDelegate> self(this);
    power.askSessionLock([self](bool locked) {
        if (self && locked) {
            self->power.sessionLockFound();
        }
    });
    if (isScreenSaverActive) {
        setScreenSaverActive(false);
    }
    goDark(true);
}

void AppDelegate::handleScreenLocked() {
    saveSharedPond(true);
    power.sessionLockTold();
    if (isScreenSaverActive) {
        setScreenSaverActive(false);
    }
    goDark(true);
}

void AppDelegate::recoverAfterWake(bool sessionUnlocked) {
    if (sessionUnlocked) {
        power.sessionUnlockTold();
    } else if (power.isSessionScreenLocked()) {
        power.sessionLockFound();
    }
    if (isScreenSaverActive) {
        setScreenSaverActive(false);
    }
    if (power.isSessionLocked()) {
        // The displays woke to the lock screen: everything stays dark until the unlock.
        goDark(false);
        return;
    }
    const std::int64_t generation = power.beginWakeRecovery(systemUptime());
    handlePowerSourceChange();
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
    refreshStagesForScreens(false);

    QPointer<AppDelegate> self(this);
    const auto repeat = [self, generation](bool restartStoppedAudio) {
        if (!self || !self->power.wakeRecoveryIsCurrent(generation)) {
            return;
        }
        // A sound engine that did not survive the sleep is started again, once.
        const bool restart = restartStoppedAudio && !self->sound->audioSynth().isEngineRunning();
        self->refreshStagesForScreens(restart);
    };
    QTimer::singleShot(firstWakeRepeatMs, this, [repeat] { repeat(true); });
    QTimer::singleShot(secondWakeRepeatMs, this, [repeat] { repeat(false); });
}

void AppDelegate::housekeepingTick() {
    if (power.displayAsleep()) {
        return;
    }
    if (power.isSessionScreenLocked()) {
        goDarkForUnannouncedLock();
        return;
    }
    // logind is asked on the service worker; a lock it reports takes effect when the answer comes.
    QPointer<AppDelegate> self(this);
    power.askSessionLock([self](bool locked) {
        if (self && locked && !self->power.displayAsleep()) {
            self->goDarkForUnannouncedLock();
        }
    });
    if (!isStatusMenuOpen) {
        evaluateWindowCoverage();
        startScreenSaverWhenIdle();
    }
}

void AppDelegate::goDarkForUnannouncedLock() {
    saveSharedPond(true);
    power.sessionLockFound();
    if (isScreenSaverActive) {
        setScreenSaverActive(false);
    }
    goDark(true);
}

void AppDelegate::handleActiveSpaceChange() {
    stages.forgetHitTests();
    updateActiveDesktopStage(std::nullopt);
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        stage->refreshAfterSpaceChange();
    }
    if (!power.displayAsleep() && !power.isSessionLocked()) {
        reapplyThemeIfDesktopChangedIt();
    }
    evaluateWindowCoverage();
}

void AppDelegate::observeSessionChanges() {
    QPointer<AppDelegate> self(this);
    const auto call = [self](void (AppDelegate::*handler)()) {
        return [self, handler] {
            if (self) {
                (self.data()->*handler)();
            }
        };
    };
    // Wake and unlock run as tasks of their own on the main thread, after the signal's handling; a wake
    // that no unlock told runs once logind has said whether the session is locked, asked after the wake.
    const auto later = [self](bool sessionUnlocked) {
        return [self, sessionUnlocked] {
            if (!sessionUnlocked && self) {
                self->power.askSessionLock(
                    [self](bool) {
                        if (self) {
                            self->recoverAfterWake(false);
                        }
                    },
                    true);
                return;
            }
            QTimer::singleShot(0, self.data(), [self, sessionUnlocked] {
                if (self) {
                    self->recoverAfterWake(sessionUnlocked);
                }
            });
        };
    };
    platform::SessionEvents events;
    events.willSleep = call(&AppDelegate::handleScreensSleep);
    events.screensDidSleep = call(&AppDelegate::handleScreensSleep);
    events.locked = call(&AppDelegate::handleScreenLocked);
    events.didWake = later(false);
    events.screensDidWake = later(false);
    events.unlocked = later(true);
    power.watchSession(std::move(events));
    power.askSessionLock();
}
