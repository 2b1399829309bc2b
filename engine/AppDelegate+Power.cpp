#include "engine/AppDelegate.h"

#include "platform/Session.h"
#include "shared/stage/MetalStageController.h"

#include <QObject>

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
    // A refused inhibition leaves the id at 0; the next call tries again.
    sleepAssertionID = displaySleepInhibitor->inhibit("Nimbrel", assertionName).value_or(0);
}

void AppDelegate::releaseDisplaySleepAssertion() {
    if (sleepAssertionID != 0 && displaySleepInhibitor) {
        displaySleepInhibitor->release(sleepAssertionID);
    }
    sleepAssertionID = 0;
}

bool AppDelegate::isOnBatteryPower() const {
    return platform::isOnBatteryPower();
}

bool AppDelegate::isSessionScreenLocked() {
    return platform::isSessionScreenLocked();
}

bool AppDelegate::finderIsFrontmost() {
    return platform::fileManagerIsFrontmost();
}

std::optional<bool> AppDelegate::providingPowerSourceIsBattery() const {
    return platform::providingPowerSourceIsBattery();
}

void AppDelegate::handlePowerSourceChange() {
    const std::optional<bool> onBattery = providingPowerSourceIsBattery();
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
        stage->setQualityTier(tier);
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
