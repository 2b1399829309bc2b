#include "engine/AppDelegate.h"

#include "engine/StageCoverage.h"
#include "platform/Desktop.h"
#include "shared/stage/MetalStageController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QThreadPool>

#include <algorithm>
#include <unistd.h>

// How much other applications' windows cover each stage: the window list read off the main thread,
// its verdict confirmed by hit tests, and the throttling that follows.

namespace {

constexpr int coverageRecheckDelayMs = 220;

platform::DesktopRect visibleFrameOf(const MetalStageController& stage) {
    const QRect r = stage.screen ? stage.screen->availableGeometry() : stage.window->geometry();
    return {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
            static_cast<double>(r.height())};
}

void reapplyPacing(MetalStageController& stage) {
    stage.applyQualityDetail();
    if (stage.displayLink) {
        stage.applyFrameRateRange(*stage.displayLink);
    }
}

} // namespace

double AppDelegate::desktopScale() {
    const QScreen* primary = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    return primary != nullptr ? primary->devicePixelRatio() : 1.0;
}

bool AppDelegate::isOtherAppFrontmost() const {
    if (isScreenSaverActive) {
        return false;
    }
    const std::optional<platform::FrontmostApplication> app = frontmostApplication();
    // An active window that names no application counts as none.
    if (!app || (!app->pid && app->windowClass.empty())) {
        return false;
    }
    if (app->pid && *app->pid == ::getpid()) {
        return false;
    }
    return !app->isDesktop;
}

std::optional<platform::FrontmostApplication> AppDelegate::frontmostApplication() const {
    return desktopActivityWatch ? desktopActivityWatch->frontmost() : std::nullopt;
}

void AppDelegate::resetWindowCoverage() {
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (stage->windowCoveredByDesktopWindows || stage->windowFullyCoveredByDesktopWindows) {
            stage->setDesktopCoverage(false, false);
        }
    }
    releaseBackgroundThrottle();
}

void AppDelegate::evaluateWindowCoverage() {
    if (isScreenSaverActive || power.displayAsleep() || power.manualPaused() || stages.empty()) {
        resetWindowCoverage();
        return;
    }
    if (kwinCoverage) {
        applyKWinCoverage();
        return;
    }
    if (stagesOnCompositorBackground()) {
        applyCompositorCoverage();
        return;
    }
    if (gnomeShellCoverage) {
        applyGnomeShellCoverage();
        return;
    }
    // Nothing to measure while every stage is hidden whole; its coverage stays as it was.
    if (std::none_of(stages.begin(), stages.end(), [](const std::shared_ptr<MetalStageController>& stage) {
            return !stage->windowOccluded;
        })) {
        return;
    }
    if (!stages.beginCoverageEvaluation(systemUptime())) {
        return;
    }
    std::vector<StageCoverageProbe> probes;
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        probes.push_back({stage->screenIndex, visibleFrameOf(*stage)});
    }
    const std::int64_t ownPID = ::getpid();
    const bool front = isOtherAppFrontmost();
    const double scale = desktopScale();
    const std::vector<std::uint32_t> stageWindows = stageWindowIDs();
    // The compositor tells of the pointer only where the background shows: nothing is confirmed there.
    const bool confirmable = !pointerFromCompositor();

    // The window list and the hit tests that confirm its verdicts wait on the X server: off the main
    // thread, on connections of their own.
    QPointer<AppDelegate> self(this);
    QThreadPool::globalInstance()->start([self, probes, ownPID, front, scale, stageWindows, confirmable] {
        const auto windows = platform::copyOnScreenWindowList(scale);
        std::optional<StageCoverageResult> result;
        if (windows) {
            result = computeStageCoverage(*windows, ownPID, probes, front);
            WindowsAtPoints windowsAt;
            if (confirmable) {
                windowsAt = [scale](const std::vector<platform::DesktopPoint>& points) {
                    return platform::windowsAtPoints(points, scale);
                };
            }
            confirmStageCoverage(*result, probes, stageWindows, windowsAt);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (!self) {
                    return;
                }
                if (result) {
                    self->applyWindowCoverageResult(*result);
                } else {
                    self->endCoverageEvaluation();
                }
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::applyWindowCoverageResult(const StageCoverageResult& result) {
    stages.endCoverageEvaluation();
    if (isScreenSaverActive || power.displayAsleep() || power.manualPaused()) {
        return;
    }
    for (const auto& [window, layer] : result.windowLayers) {
        stages.cacheWindowLayer(window, layer);
    }
    const bool front = isOtherAppFrontmost();
    const auto entry = [](const std::map<int, bool>& map, int index) {
        const auto found = map.find(index);
        return found != map.end() && found->second;
    };
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        const bool c = entry(result.covered, stage->screenIndex);
        const bool f = entry(result.fullyCovered, stage->screenIndex);
        const bool t = front && entry(result.throttle, stage->screenIndex);
        bool coveredNew = false;
        bool fullyNew = false;
        bool throttleNew = false;
        if (c || f || t) {
            const auto found = result.confirmingHits.find(stage->screenIndex);
            const int hits = found != result.confirmingHits.end() ? found->second : 0;
            coveredNew = c && hits >= 3;
            fullyNew = f && hits == 5;
            throttleNew = t && hits >= 3;
        }
        stage->setDesktopCoverage(coveredNew, fullyNew);
        if (throttleNew != stage->backgroundThrottled) {
            stage->backgroundThrottled = throttleNew;
            reapplyPacing(*stage);
        }
    }
}

void AppDelegate::endCoverageEvaluation() {
    stages.endCoverageEvaluation();
}

std::vector<std::uint32_t> AppDelegate::stageWindowIDs() const {
    std::vector<std::uint32_t> ids;
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        ids.push_back(static_cast<std::uint32_t>(stage->window->winId()));
    }
    return ids;
}

bool AppDelegate::showsStage(const platform::DesktopWindowAtPoint& hit) const {
    return showsStageWindow(hit, stageWindowIDs());
}

bool AppDelegate::coversDesktop(const platform::DesktopWindowAtPoint& hit,
                                std::optional<std::int64_t> layer) {
    if (hit.window == 0 || showsStage(hit) || !layer) {
        return false;
    }
    stages.cacheWindowLayer(hit.window, *layer);
    return *layer >= 0;
}

void AppDelegate::scheduleCoverageRecheck() {
    if (!coverageRecheckWorkItem) {
        coverageRecheckWorkItem = std::make_unique<QTimer>();
        coverageRecheckWorkItem->setSingleShot(true);
        QPointer<AppDelegate> self(this);
        QObject::connect(coverageRecheckWorkItem.get(), &QTimer::timeout, this, [self] {
            if (self) {
                self->runCoverageRecheck();
            }
        });
    }
    coverageRecheckWorkItem->start(coverageRecheckDelayMs);
}

void AppDelegate::runCoverageRecheck() {
    if (isDesktopInteractionBlocked()) {
        return;
    }
    stages.forgetPointCoverage();
    evaluateWindowCoverage();
}

void AppDelegate::releaseBackgroundThrottle() {
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (stage->backgroundThrottled) {
            stage->backgroundThrottled = false;
            reapplyPacing(*stage);
        }
    }
}

void AppDelegate::handleApplicationActivated(std::optional<std::int64_t> pid) {
    if (isScreenSaverActive && pid && *pid != ::getpid()) {
        setScreenSaverActive(false);
    }
    stages.forgetHitTests();
    if (!isOtherAppFrontmost()) {
        releaseBackgroundThrottle();
    }
    updateDesktopCursorTimer();
    evaluateWindowCoverage();
}

void AppDelegate::handleApplicationVisibilityChange() {
    if (!isOtherAppFrontmost()) {
        releaseBackgroundThrottle();
    }
    updateDesktopCursorTimer();
    evaluateWindowCoverage();
}

void AppDelegate::observeDesktopActivity() {
    QPointer<AppDelegate> self(this);
    platform::DesktopActivityEvents events;
    events.activated = [self](std::optional<std::int64_t> pid) {
        if (self) {
            self->handleApplicationActivated(pid);
        }
    };
    events.visibilityChanged = [self] {
        if (self) {
            self->handleApplicationVisibilityChange();
        }
    };
    events.workspaceChanged = [self] {
        if (self) {
            self->handleActiveSpaceChange();
        }
    };
    desktopActivityWatch = platform::watchDesktopActivity(std::move(events));
}
