#include "engine/AppDelegate.h"

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "shared/stage/MetalStageController.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

// The mouse on the desktop: the stages lie below the icons and let every click through, so the engine
// watches presses anywhere and polls the cursor, and hands each event to the stage under it.

namespace {

constexpr double idleAfterSeconds = 1.2;
constexpr double dragDistance = 4;
constexpr double quickPressSeconds = 0.4;
constexpr double menuBandMinimum = 24;
constexpr double coverageAfterClickSeconds = 0.6;

double distanceSquared(QPointF a, QPointF b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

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

std::optional<platform::PointerState> AppDelegate::currentPointer() const {
    // On Wayland the background surfaces hear the pointer themselves (in GNOME Shell our extension
    // tells it); no X server tells of it.
    if (pointerFromCompositor()) {
        return std::nullopt;
    }
    return platform::queryPointer(desktopScale());
}

std::optional<platform::PointerState> AppDelegate::polledPointer() {
    if (pointerFromCompositor()) {
        return std::nullopt;
    }
    return pointerPoll.poll(desktopScale());
}

void AppDelegate::syncGlobalClickMonitor() {
    if (isDesktopInteractionBlocked() || pointerFromCompositor()) {
        removeGlobalClickMonitor();
        return;
    }
    if (globalClickMonitor) {
        return;
    }
    QPointer<AppDelegate> self(this);
    std::unique_ptr<platform::DesktopButtonMonitor> monitor =
        platform::monitorDesktopButtons([self](platform::DesktopButtonEvent event) {
            if (self) {
                self->handleGlobalDesktopClick(event);
            }
        });
    globalClickMonitor = std::shared_ptr<platform::DesktopButtonMonitor>(std::move(monitor));
}

void AppDelegate::removeGlobalClickMonitor() {
    globalClickMonitor.reset();
}

void AppDelegate::removeDesktopObservers() {
    saverMonitors.removeMonitors();
    removeGlobalClickMonitor();
    power.stopWatchingSession();
    desktopActivityWatch.reset();
    gnomeShellCoverage.reset();
    kwinCoverage.reset();
}

void AppDelegate::updateDesktopCursorTimer() {
    const bool anyVisible =
        std::any_of(stages.begin(), stages.end(), [](const std::shared_ptr<MetalStageController>& stage) {
            return !stage->windowOccluded && !stage->windowFullyCoveredByDesktopWindows;
        });
    if (isDesktopInteractionBlocked() || !anyVisible || pointerFromCompositor()) {
        desktopCursorTimer.reset();
        // A reading from before the pause would come back as if new.
        pointerPoll.reset();
        return;
    }
    const bool front = isOtherAppFrontmost();
    const bool idle = systemUptime() - lastMouseMoveUptime > idleAfterSeconds && !dispatchedDesktopMouseDown;
    const double interval = idle ? (front ? 0.25 : 0.16) : (front ? 0.08 : 0.028);
    if (desktopCursorTimer && std::abs(currentCursorPollInterval - interval) <= 0.005) {
        return;
    }
    currentCursorPollInterval = interval;
    desktopCursorTimer = std::make_unique<QTimer>();
    // Qt's coarse timers may fire 5 % late, which suits the slow rate; the fast one stays precise.
    desktopCursorTimer->setTimerType(idle ? Qt::CoarseTimer : Qt::PreciseTimer);
    desktopCursorTimer->setInterval(static_cast<int>(std::lround(interval * 1000)));
    QPointer<AppDelegate> self(this);
    QObject::connect(desktopCursorTimer.get(), &QTimer::timeout, this, [self] {
        if (self) {
            self->pollDesktopCursor();
        }
    });
    desktopCursorTimer->start();
}

void AppDelegate::pollDesktopCursor() {
    if (isDesktopInteractionBlocked()) {
        return;
    }
    const std::optional<platform::PointerState> pointer = polledPointer();
    if (!pointer) {
        return;
    }
    const QPointF p(pointer->position.x, pointer->position.y);
    const double now = systemUptime();
    const QPointF last = lastPolledMousePt;
    const bool held = pointer->leftButton;

    if (held && !dispatchedDesktopMouseDown) {
        // A press the monitor did not report.
        lastMouseMoveUptime = now;
        lastPolledMousePt = p;
        dispatchedDesktopMouseDown = true;
        if (currentCursorPollInterval > 0.06) {
            updateDesktopCursorTimer();
        }
        const auto [isDown, kind] = trackDesktopClick(p, now, pointer->altKey);
        dispatchDesktopMouseEvent(isDown, kind, p);
        return;
    }
    if (held && distanceSquared(desktopLeftDownStartPt, p) >= dragDistance * dragDistance) {
        currentDesktopPressDragged = true;
        prevDesktopPressWasDrag = true;
    }
    if (!held && dispatchedDesktopMouseDown) {
        // A release the monitor did not report.
        lastMouseMoveUptime = now;
        lastPolledMousePt = p;
        dispatchedDesktopMouseDown = false;
        prevDesktopPressWasDrag = currentDesktopPressDragged;
        currentDesktopPressDragged = false;
        dispatchDesktopMouseEvent(false, "up", p);
        return;
    }
    if (distanceSquared(p, last) >= 2) {
        lastMouseMoveUptime = now;
        lastPolledMousePt = p;
        if (currentCursorPollInterval > 0.06) {
            updateDesktopCursorTimer();
        }
        const bool isDown = held && (pointer->altKey || !finderIsFrontmost());
        dispatchDesktopMouseEvent(isDown, "move", p);
        return;
    }
    // The cursor rests: a window that opened over it ends the stage's pointer.
    if (stages.activeDesktopStageIndex() && isPointCovered(p)) {
        updateActiveDesktopStage(std::nullopt);
    }
    if (currentCursorPollInterval < 0.1 && now - lastMouseMoveUptime > idleAfterSeconds) {
        updateDesktopCursorTimer();
    }
}

void AppDelegate::handleGlobalDesktopClick(platform::DesktopButtonEvent event) {
    if (isDesktopInteractionBlocked()) {
        return;
    }
    const double now = systemUptime();
    lastMouseMoveUptime = now;
    if (event == platform::DesktopButtonEvent::leftDown) {
        const bool anyHidden =
            std::any_of(stages.begin(), stages.end(), [](const std::shared_ptr<MetalStageController>& stage) {
                return stage->windowOccluded || stage->windowFullyCoveredByDesktopWindows;
            });
        if (anyHidden && now - stages.lastCoverageEvalUptime() > coverageAfterClickSeconds) {
            // The click may have moved windows away.
            evaluateWindowCoverage();
        }
    } else if (event == platform::DesktopButtonEvent::leftUp) {
        scheduleCoverageRecheck();
    }
    // The poll's reading may be of before this press or release: the next one is of after it.
    pointerPoll.reset();
    const std::optional<platform::PointerState> pointer = currentPointer();
    const QPointF p = pointer ? QPointF(pointer->position.x, pointer->position.y) : lastPolledMousePt;
    lastPolledMousePt = p;
    switch (event) {
    case platform::DesktopButtonEvent::rightDown:
        // With the file manager in front the press is its own, unless Alt is held.
        if ((pointer && pointer->altKey) || !finderIsFrontmost()) {
            dispatchDesktopMouseEvent(false, "rightDown", p);
        }
        break;
    case platform::DesktopButtonEvent::leftDown:
        if (!dispatchedDesktopMouseDown) {
            dispatchedDesktopMouseDown = true;
            const auto [isDown, kind] = trackDesktopClick(p, now, pointer && pointer->altKey);
            dispatchDesktopMouseEvent(isDown, kind, p);
        }
        break;
    case platform::DesktopButtonEvent::leftUp:
        if (dispatchedDesktopMouseDown) {
            dispatchedDesktopMouseDown = false;
            prevDesktopPressWasDrag = currentDesktopPressDragged;
            currentDesktopPressDragged = false;
            dispatchDesktopMouseEvent(false, "up", p);
        }
        break;
    }
}

std::pair<bool, std::string> AppDelegate::trackDesktopClick(QPointF p, double now, bool altHeld) {
    desktopLeftDownStartPt = p;
    currentDesktopPressDragged = false;
    const bool quick = now - prevDesktopLeftClickUptime < quickPressSeconds &&
                       (distanceSquared(prevDesktopLeftClickPt, p) >= dragDistance * dragDistance ||
                        prevDesktopPressWasDrag);
    prevDesktopLeftClickPt = p;
    prevDesktopLeftClickUptime = now;
    // With the file manager in front a plain press selects icons; Alt makes it the scene's.
    const bool isDown = altHeld || !finderIsFrontmost();
    return {isDown, quick ? "move" : "down"};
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

bool AppDelegate::isPointCovered(QPointF p) {
    const double now = systemUptime();
    if (const std::optional<bool> cached = stages.recentPointCoverage({p.x(), p.y()}, now)) {
        return *cached;
    }
    const bool covered = hitTestDesktopWindow(p);
    stages.rememberPointCoverage({p.x(), p.y()}, now, covered);
    return covered;
}
