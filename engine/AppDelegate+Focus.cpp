#include "engine/AppDelegate.h"
#include "engine/FocusTimer.h"
#include "engine/SoundDirector.h"

#include "shared/audio/LakeAudioSynth.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalStageController.h"
#include "shared/stage/MetalStageView.h"

#include <algorithm>

// The focus timer's badge on every stage, its toasts and the celebration at its end.

namespace {

constexpr double startToastSeconds = 2.6;
constexpr double completionToastSeconds = 4.5;

} // namespace

std::unique_ptr<FocusTimer> AppDelegate::makeFocusTimer() {
    QPointer<AppDelegate> self(this);
    FocusTimer::Host host;
    host.showBadge = [self](const std::string& badge) {
        if (self) {
            self->showFocusBadgeOnEveryStage(badge);
        }
    };
    host.started = [self](std::int64_t minutes) {
        if (self && !self->stages.empty() && self->stages.front()) {
            const auto strings =
                AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).toast;
            self->stages.front()->showBanner(strings.focusStarted(minutes), startToastSeconds);
        }
    };
    host.completed = [self] {
        if (self) {
            self->celebrateFocusCompletion();
        }
    };
    host.menuChanged = [self] {
        if (self) {
            self->refreshStatusMenuState();
        }
    };
    host.stateChanged = [self] {
        if (self) {
            self->publishStateIfStudioRunning();
        }
    };
    std::function<double()> clock = environment.focusTimerClock;
    if (!clock) {
        clock = [] { return systemUptime(); };
    }
    return std::make_unique<FocusTimer>(state(), std::move(clock), std::move(host));
}

std::int64_t AppDelegate::focusRemainingSeconds() const {
    return focus->remainingSeconds();
}

void AppDelegate::startFocusTimer(std::int64_t minutes) {
    focus->start(minutes);
}

void AppDelegate::showFocusBadgeOnEveryStage(const std::string& badge) {
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (stage && stage->focusTimerBadgeText != badge) {
            stage->focusTimerBadgeText = badge;
            stage->updateClock(true);
        }
    }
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
