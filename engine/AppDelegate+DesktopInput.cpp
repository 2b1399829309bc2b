#include "engine/AppDelegate.h"
#include "engine/DesktopPointer.h"

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "shared/stage/MetalStageController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>

// The mouse on the desktop: DesktopPointer watches presses anywhere and polls the cursor; each event
// it hands on goes to the stage under it.

namespace {

constexpr double menuBandMinimum = 24;
constexpr double coverageAfterClickSeconds = 0.6;

QRectF screenFrame(const MetalStageController& stage) {
    return stage.screen ? QRectF(stage.screen->geometry()) : QRectF(stage.window->geometry());
}

bool receivesPointer(const MetalStageController& stage) {
    return !stage.externalPaused && !stage.saverBlackoutActive && !stage.windowOccluded &&
           !stage.windowFullyCoveredByDesktopWindows;
}

void sendPointer(MetalStageController& stage, bool isDown, std::string_view kind, float nx, float ny) {
    const QSizeF bounds = stage.stageView->bounds();
    stage.simulation->handlePointer(isDown, kind, nx, ny, static_cast<float>(std::max(bounds.width(), 1.0)),
                                    static_cast<float>(std::max(bounds.height(), 1.0)));
}

} // namespace

bool AppDelegate::isDesktopInteractionBlocked() const {
    return isStatusMenuOpen || isScreenSaverActive || power.manualPaused() || power.displayAsleep() ||
           power.isSessionLocked();
}

void AppDelegate::syncGlobalClickMonitor() {
    desktopMouse->syncClickMonitor();
}

void AppDelegate::removeGlobalClickMonitor() {
    desktopMouse->removeClickMonitor();
}

void AppDelegate::updateDesktopCursorTimer() {
    desktopMouse->updateCursorTimer();
}

void AppDelegate::removeDesktopObservers() {
    saverMonitors.removeMonitors();
    removeGlobalClickMonitor();
    power.stopWatchingSession();
    desktopActivityWatch.reset();
    gnomeShellCoverage.reset();
    kwinCoverage.reset();
}

std::unique_ptr<DesktopPointer> AppDelegate::makeDesktopPointer() {
    QPointer<AppDelegate> self(this);
    DesktopPointer::Host host;
    host.blocked = [self] { return !self || self->isDesktopInteractionBlocked(); };
    host.fromCompositor = [self] { return self && self->pointerFromCompositor(); };
    host.anyStageShown = [self] {
        return self && std::any_of(self->stages.begin(), self->stages.end(),
                                   [](const std::shared_ptr<MetalStageController>& stage) {
                                       return !stage->windowOccluded &&
                                              !stage->windowFullyCoveredByDesktopWindows;
                                   });
    };
    host.otherAppFrontmost = [self] { return self && self->isOtherAppFrontmost(); };
    host.fileManagerFrontmost = [self] { return self && self->finderIsFrontmost(); };
    host.scale = [] { return desktopScale(); };
    host.dispatch = [self](bool isDown, std::string_view kind, QPointF p) {
        if (self) {
            self->dispatchDesktopMouseEvent(isDown, kind, p);
        }
    };
    host.cursorRests = [self](QPointF p) {
        if (self && self->stages.activeDesktopStageIndex() && self->isPointCovered(p)) {
            self->updateActiveDesktopStage(std::nullopt);
        }
    };
    host.pointKnown = [self](QPointF p) { return !self || self->knownPointCoverage(p).has_value(); };
    host.leftPressed = [self](double now) {
        if (!self) {
            return;
        }
        const bool anyHidden = std::any_of(
            self->stages.begin(), self->stages.end(), [](const std::shared_ptr<MetalStageController>& stage) {
                return stage->windowOccluded || stage->windowFullyCoveredByDesktopWindows;
            });
        if (anyHidden && now - self->stages.lastCoverageEvalUptime() > coverageAfterClickSeconds) {
            // The click may have moved windows away.
            self->evaluateWindowCoverage();
        }
    };
    host.leftReleased = [self] {
        if (self) {
            self->scheduleCoverageRecheck();
        }
    };
    host.clock = [] { return systemUptime(); };
    return std::make_unique<DesktopPointer>(std::move(host), qGuiApp ? QCursor::pos() : QPointF());
}

void AppDelegate::dispatchDesktopMouseEvent(bool isDown, std::string_view kind, QPointF p) {
    MetalStageController* target = nullptr;
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (screenFrame(*stage).contains(p)) {
            target = stage.get();
            break;
        }
    }
    if (target == nullptr) {
        for (const std::shared_ptr<MetalStageController>& stage : stages) {
            if (screenFrame(*stage).adjusted(-1, -1, 1, 1).contains(p)) {
                target = stage.get();
                break;
            }
        }
    }
    if (target == nullptr) {
        updateActiveDesktopStage(std::nullopt);
        return;
    }
    const QRectF frame = screenFrame(*target);
    const QRectF visible = target->screen ? QRectF(target->screen->availableGeometry()) : frame;
    // The band of the top panel, at least 24 points.
    const double band = std::max(visible.top() - frame.top(), menuBandMinimum);
    if (p.y() - frame.top() < band || isPointCovered(p)) {
        updateActiveDesktopStage(std::nullopt);
        return;
    }
    updateActiveDesktopStage(target->screenIndex);
    stages.setActiveDesktopStageIndex(target->screenIndex);
    const double nx = frame.width() >= 1 ? (p.x() - frame.left()) / frame.width() : p.x() - frame.left();
    // Measured from the bottom edge, as the scene counts.
    const double ny =
        frame.height() >= 1 ? (frame.bottom() - p.y()) / frame.height() : frame.bottom() - p.y();
    if (receivesPointer(*target)) {
        sendPointer(*target, isDown, kind, static_cast<float>(std::clamp(nx, 0.0, 1.0)),
                    static_cast<float>(std::clamp(ny, 0.0, 1.0)));
    }
}

void AppDelegate::updateActiveDesktopStage(std::optional<int> index) {
    const std::optional<int> previous = stages.activeDesktopStageIndex();
    if (!previous || (index && *index == *previous)) {
        return;
    }
    stages.setActiveDesktopStageIndex(std::nullopt);
    MetalStageController* stage = stages.stageShowingScreen(*previous);
    if (stage != nullptr && receivesPointer(*stage)) {
        sendPointer(*stage, false, "leave", 0.5f, 0.5f);
    }
}

std::optional<bool> AppDelegate::knownPointCoverage(QPointF p) {
    const double now = systemUptime();
    if (const std::optional<bool> cached = stages.recentPointCoverage({p.x(), p.y()}, now)) {
        return cached;
    }
    // The compositor tells of the pointer only where the background shows.
    if (pointerFromCompositor()) {
        stages.rememberPointCoverage({p.x(), p.y()}, now, false);
        return false;
    }
    // An answer counts from when its query was sent, near the point it was sent for.
    if (const std::optional<platform::WindowAtPointAnswer> answer = desktopMouse->newWindowAt(p)) {
        const double asked = std::chrono::duration<double>(answer->asked.time_since_epoch()).count();
        stages.rememberPointCoverage(answer->point, asked, coversDesktop(answer->hit, answer->layer));
    }
    return stages.recentPointCoverage({p.x(), p.y()}, now);
}

bool AppDelegate::isPointCovered(QPointF p) {
    if (const std::optional<bool> known = knownPointCoverage(p)) {
        return *known;
    }
    // Until the window there is known: the latest answer, of a point near it a moment ago.
    const std::optional<platform::WindowAtPointAnswer>& last = desktopMouse->lastWindowAt();
    return last && coversDesktop(last->hit, last->layer);
}
