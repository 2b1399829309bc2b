#include "engine/AppDelegate.h"

#include "platform/Power.h"
#include "platform/ServiceWorker.h"
#include "platform/Session.h"
#include "shared/stage/MetalStageController.h"

#include <QObject>
#include <QPointer>

// The display-sleep assertion and the system state probes.

namespace {

constexpr const char* assertionName = "Nimbrel Live Display Active";

} // namespace

void AppDelegate::updateDisplaySleepAssertion() {
    const bool wanted = !manualPaused && !displayAsleep && !isSessionLocked &&
                        (preventSleepMode == 2 || (preventSleepMode == 1 && isScreenSaverActive));
    if (!wanted) {
        releaseDisplaySleepAssertion();
        return;
    }
    if (sleepAssertionID != 0) {
        return;
    }
    if (!displaySleepInhibitor) {
        displaySleepInhibitor = std::make_unique<platform::DisplaySleepInhibitor>();
    }
    // A refused inhibition puts the id back to 0 once the services said no; the next call tries again.
    QPointer<AppDelegate> self(this);
    sleepAssertionID =
        displaySleepInhibitor->inhibit("Nimbrel", assertionName, this, [self](std::uint32_t id) {
            if (self && self->sleepAssertionID == id) {
                self->sleepAssertionID = 0;
            }
        });
}

void AppDelegate::releaseDisplaySleepAssertion() {
    if (sleepAssertionID != 0 && displaySleepInhibitor) {
        displaySleepInhibitor->release(sleepAssertionID);
    }
    sleepAssertionID = 0;
}

bool AppDelegate::isOnBatteryPower() const {
    return runningOnBatteryPower;
}

void AppDelegate::askSessionLock(std::function<void(bool locked)> then, bool fresh) {
    if (then) {
        (sessionLockQuestionPending && fresh ? sessionLockLateWaiters : sessionLockWaiters)
            .push_back(std::move(then));
    }
    if (sessionLockQuestionPending) {
        return;
    }
    sessionLockQuestionPending = true;
    QPointer<AppDelegate> self(this);
    platform::askSessionScreenLocked(this, [self](bool locked) {
        if (!self) {
            return;
        }
        self->sessionLockQuestionPending = false;
        self->sessionLockAnswer = locked;
        const auto waiters = std::move(self->sessionLockWaiters);
        self->sessionLockWaiters.clear();
        // Late waiters start the next question; whoever joins it meanwhile is served by it too.
        if (!self->sessionLockLateWaiters.empty()) {
            self->sessionLockWaiters = std::move(self->sessionLockLateWaiters);
            self->sessionLockLateWaiters.clear();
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

bool AppDelegate::finderIsFrontmost() {
    return platform::fileManagerIsFrontmost();
}

void AppDelegate::handlePowerSourceChange() {
    QPointer<AppDelegate> self(this);
    platform::ServiceWorker::of(platform::DesktopService::power)
        .call<std::optional<bool>>(
            this, [] { return platform::providingPowerSourceIsBattery(); },
            [self](std::optional<bool> onBattery) {
                if (self) {
                    self->applyPowerSource(onBattery);
                }
            });
}

void AppDelegate::applyPowerSource(std::optional<bool> onBattery) {
    if (!onBattery) {
        // No description of the power source counts as mains power.
        if (!runningOnBatteryPower) {
            return;
        }
        runningOnBatteryPower = false;
    } else {
        if (*onBattery == runningOnBatteryPower) {
            return;
        }
        runningOnBatteryPower = *onBattery;
    }
    const std::string tier = effectiveQualityTier();
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        stage->setQualityTier(tier, usesSoftwareRendererTier(*this));
    }
    syncAudioEngine();
}

void AppDelegate::observePowerSource() {
    if (powerSourceRunLoopSource) {
        return;
    }
    QPointer<AppDelegate> self(this);
    powerSourceRunLoopSource = platform::watchPowerSource([self] {
        if (self) {
            self->handlePowerSourceChange();
        }
    });
}

void AppDelegate::handleLowPowerOrHotChange(bool lowPowerOrHot) {
    isLowPowerOrHot = lowPowerOrHot;
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        stage->isLowPowerOrHot = lowPowerOrHot;
        stage->refreshPowerThermalState();
    }
}

void AppDelegate::observeLowPowerOrHot() {
    if (lowPowerOrHotWatch) {
        return;
    }
    QPointer<AppDelegate> self(this);
    lowPowerOrHotWatch = platform::watchLowPowerOrHot(
        [self](bool lowPowerOrHot) {
            if (self) {
                self->handleLowPowerOrHotChange(lowPowerOrHot);
            }
        },
        environment.thermalRoot, environment.thermalPollInterval);
}
