#include "engine/AppDelegate.h"
#include "engine/SoundDirector.h"

#include "shared/audio/LakeAudioSynth.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalStageController.h"
#include "shared/stage/MetalStageView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The focus timer: a countdown of whole minutes on the uptime clock, its badge on every stage, and the
// celebration at its end.

namespace {

// The longest timer: one day. Longer counts are cut to it.
constexpr std::int64_t maxFocusMinutes = 1440;
constexpr int focusTickIntervalMs = 1000;
constexpr double startToastSeconds = 2.6;
constexpr double completionToastSeconds = 4.5;

} // namespace

double AppDelegate::focusTimerNow() const {
    return focusTimerClock ? focusTimerClock() : systemUptime();
}

std::int64_t AppDelegate::focusRemainingSeconds() const {
    if (focusTimerTotalSeconds <= 0 || focusTimerEndUptime <= 0) {
        return 0;
    }
    const double remaining = std::ceil(focusTimerEndUptime - focusTimerNow());
    return remaining > 0 ? static_cast<std::int64_t>(remaining) : 0;
}

std::string AppDelegate::focusBadgeText() const {
    const std::int64_t seconds = focusRemainingSeconds();
    if (seconds <= 0) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "FOCUS %02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

void AppDelegate::showFocusBadgeOnEveryStage(const std::string& badge) {
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (stage && stage->focusTimerBadgeText != badge) {
            stage->focusTimerBadgeText = badge;
            stage->updateClock(true);
        }
    }
}

void AppDelegate::startFocusTimer(std::int64_t minutes) {
    if (minutes < 1) {
        stopFocusTimer(false);
        return;
    }
    minutes = std::min(minutes, maxFocusMinutes);
    focusTimerTotalSeconds = minutes * 60;
    focusTimerEndUptime = focusTimerNow() + static_cast<double>(focusTimerTotalSeconds);
    showFocusBadgeOnEveryStage(focusBadgeText());
    if (!stages.empty() && stages.front()) {
        const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).toast;
        stages.front()->showBanner(strings.focusStarted(minutes), startToastSeconds);
    }
    if (!focusTickTimer) {
        focusTickTimer = std::make_unique<QTimer>();
        focusTickTimer->setInterval(focusTickIntervalMs);
        focusTickTimer->setTimerType(Qt::CoarseTimer);
        QPointer<AppDelegate> self(this);
        QObject::connect(focusTickTimer.get(), &QTimer::timeout, this, [self] {
            if (self) {
                self->focusTick();
            }
        });
        focusTickTimer->start();
    }
    refreshStatusMenuState();
    publishStateIfStudioRunning();
}

void AppDelegate::focusTick() {
    // A tick that outlived its timer finds nothing to count.
    if (focusTimerTotalSeconds <= 0) {
        return;
    }
    if (focusRemainingSeconds() == 0) {
        stopFocusTimer(true);
        return;
    }
    showFocusBadgeOnEveryStage(focusBadgeText());
    publishStateIfStudioRunning();
}

void AppDelegate::stopFocusTimer(bool completed) {
    if (focusTickTimer) {
        focusTickTimer->stop();
        focusTickTimer.reset();
    }
    focusTimerTotalSeconds = 0;
    focusTimerEndUptime = 0;
    showFocusBadgeOnEveryStage({});
    if (completed) {
        celebrateFocusCompletion();
    }
    refreshStatusMenuState();
    publishStateIfStudioRunning();
}

void AppDelegate::celebrateFocusCompletion() {
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).toast;
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (!stage) {
            continue;
        }
        if (stage->simulation) {
            const QSizeF size = stage->stageView ? stage->stageView->bounds() : QSizeF();
            const float width = static_cast<float>(std::max(size.width(), 1.0));
            const float height = static_cast<float>(std::max(size.height(), 1.0));
            stage->simulation->triggerEffect("moon", width, height);
            stage->simulation->triggerWindGust();
        }
        stage->showBanner(std::string(strings.focusCompleted), completionToastSeconds);
    }
    // The chime bypasses the celestial channel's own switch, never the sound switch, the battery
    // policy, sleep or the lock.
    if (isSoundAllowed() && !power.isSessionLocked()) {
        sound->audioSynth().playCelestialChime(true);
    }
}
