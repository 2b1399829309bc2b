#include "engine/AppDelegate.h"

#include "platform/Desktop.h"
#include "platform/Power.h"
#include "platform/ServiceWorker.h"
#include "platform/Session.h"
#include "shared/stage/MetalStageController.h"

#include <QObject>
#include <QPointer>

// The display-sleep assertion, the power source and the system state probes.

void AppDelegate::updateDisplaySleepAssertion() {
    power.updateDisplaySleepAssertion(preventSleepMode == 2 ||
                                      (preventSleepMode == 1 && isScreenSaverActive));
}

void AppDelegate::releaseDisplaySleepAssertion() {
    power.releaseDisplaySleepAssertion();
}

bool AppDelegate::isOnBatteryPower() const {
    return runningOnBatteryPower;
}

bool AppDelegate::finderIsFrontmost() const {
    const std::optional<platform::FrontmostApplication> app = frontmostApplication();
    return app && app->isDesktop;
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
    QPointer<AppDelegate> self(this);
    power.observePowerSource([self] {
        if (self) {
            self->handlePowerSourceChange();
        }
    });
}

void AppDelegate::handleLowPowerOrHotChange(bool lowPowerOrHot) {
    power.lowPowerOrHotChanged(lowPowerOrHot);
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        stage->isLowPowerOrHot = lowPowerOrHot;
        stage->refreshPowerThermalState();
    }
}

void AppDelegate::observeLowPowerOrHot() {
    QPointer<AppDelegate> self(this);
    power.observeLowPowerOrHot(
        [self](bool lowPowerOrHot) {
            if (self) {
                self->handleLowPowerOrHotChange(lowPowerOrHot);
            }
        },
        environment.thermalRoot, environment.thermalPollInterval);
}
