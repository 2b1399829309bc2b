#include "engine/AppDelegate.h"
#include "engine/DesktopPointer.h"
#include "engine/EngineSettingFields.h"

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/stage/MetalStageController.h"

#include <QKeyEvent>
#include <QTimer>

#include <malloc.h>

// The screen saver: the stages of the chosen displays rise above every window and take the keyboard
// and the mouse, the others black out; keys, clicks, mouse movement, another application, the lock
// and sleep end it.

namespace {

constexpr double soundBannerSeconds = 1.9;

} // namespace

void AppDelegate::setScreenSaverActive(bool on) {
    if (on && (power.isSessionLocked() || power.displayAsleep() || power.isSessionScreenLocked())) {
        return;
    }
    if (on == isScreenSaverActive) {
        return;
    }
    isScreenSaverActive = on;
    desktopMouse->forgetPress();
    updateActiveDesktopStage(std::nullopt);
    QPointer<AppDelegate> self(this);
    if (on) {
        saverMonitors.entered(systemUptime(), desktopMouse->latestPoint());
        SaverInput::Handlers handlers;
        handlers.key = [self](const QKeyEvent& event) { return self && self->handleSaverKeyEvent(event); };
        handlers.mouse = [self](SaverMouseEvent event, std::optional<QPointF> pointer) {
            return self && self->handleSaverMouseEvent(event, pointer);
        };
        saverMonitors.installMonitors(std::move(handlers));
        configureSaverWindows();
    } else {
        saverMonitors.removeMonitors();
        for (const std::shared_ptr<MetalStageController>& stage : stages) {
            layOutDesktopStage(*stage);
        }
    }
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
    if (!isOtherAppFrontmost()) {
        releaseBackgroundThrottle();
    }
    updateDesktopCursorTimer();
    evaluateWindowCoverage();
    updateDisplaySleepAssertion();
    syncAudioEngine();
    ::malloc_trim(0);
}

void AppDelegate::layOutDesktopStage(MetalStageController& stage) {
    StageSet::showOnDesktop(stage, exitSaverOnClick,
                            power.manualPaused() || power.displayAsleep() || power.isSessionLocked());
}

void AppDelegate::configureSaverWindows() {
    if (!isScreenSaverActive) {
        return;
    }
    if (power.isSessionLocked() || power.isSessionScreenLocked()) {
        setScreenSaverActive(false);
        return;
    }
    const QPointF pointer = desktopMouse->latestPoint();
    const platform::DesktopPoint mouse{pointer.x(), pointer.y()};
    stages.showSaverWindows([this](const MetalStageController& stage) { return isSaverTarget(stage); }, mouse,
                            exitSaverOnClick);
}

bool AppDelegate::handleSaverKeyEvent(const QKeyEvent& event) {
    if (!isScreenSaverActive) {
        return false;
    }
    if (event.key() == Qt::Key_M) {
        handleStageKeyDown(SaverCapableWindow::keyM);
    } else {
        setScreenSaverActive(false);
    }
    return true;
}

void AppDelegate::enqueueStageKeyAction(std::uint16_t keyCode) {
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [self, keyCode] {
        if (self) {
            self->handleStageKeyDown(keyCode);
        }
    });
}

void AppDelegate::handleStageKeyDown(std::uint16_t keyCode) {
    if (!isScreenSaverActive) {
        return;
    }
    if (keyCode != SaverCapableWindow::keyM) {
        setScreenSaverActive(false);
        return;
    }
    soundEnabled = !soundEnabled;
    saveEngineSetting(*this, EngineSettings::soundEnabled);
    syncAudioEngine();
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    const std::string text(soundEnabled ? strings.toast.saverSoundOn : strings.toast.saverSoundMuted);
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (isSaverTarget(*stage)) {
            stage->showBanner(text, soundBannerSeconds);
        }
    }
}

bool AppDelegate::handleSaverMouseEvent(SaverMouseEvent event, std::optional<QPointF> pointer) {
    if (!isScreenSaverActive || !exitSaverOnClick) {
        return false;
    }
    const bool leave = saverMonitors.endsSaver(event, systemUptime(), pointer);
    if (leave) {
        setScreenSaverActive(false);
    }
    return leave;
}

void AppDelegate::handleEngineResignedActive() {
    if (isScreenSaverActive) {
        setScreenSaverActive(false);
    }
}

void AppDelegate::observeEngineResignedActive() {
    QPointer<AppDelegate> self(this);
    saverMonitors.observeResignActive([self] {
        if (self) {
            self->handleEngineResignedActive();
        }
    });
}

void AppDelegate::startScreenSaverWhenIdle() {
    if (isScreenSaverActive || power.manualPaused() || autoSaverSeconds <= 0) {
        return;
    }
    const double now = systemUptime();
    const std::optional<double> idle = secondsSinceLastInput();
    if (now - lifecycle.appLaunchUptime() >= autoSaverSeconds &&
        now - power.lastWakeUptime() >= autoSaverSeconds && idle && *idle >= autoSaverSeconds) {
        setScreenSaverActive(true);
    }
}

std::optional<double> AppDelegate::secondsSinceLastInput() {
    return idleTimePoll.poll();
}

void AppDelegate::triggerScreenSaverNow() {
    setScreenSaverActive(true);
}
