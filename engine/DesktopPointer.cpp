#include "engine/DesktopPointer.h"

#include <QTimer>

#include <cmath>

namespace {

constexpr double idleAfterSeconds = 1.2;
constexpr double dragDistance = 4;
constexpr double quickPressSeconds = 0.4;
// How often a held press asks again what lies at its point.
constexpr int heldEventPollMs = 4;

double distanceSquared(QPointF a, QPointF b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace

DesktopPointer::DesktopPointer(Host host_, QPointF lastPoint)
    : host(std::move(host_)), lastPolledMousePt(lastPoint) {}

DesktopPointer::~DesktopPointer() = default;

std::optional<platform::PointerState> DesktopPointer::polledPointer() {
    if (host.fromCompositor()) {
        return std::nullopt;
    }
    return pointerPoll.poll(host.scale());
}

void DesktopPointer::syncClickMonitor() {
    if (host.blocked() || host.fromCompositor()) {
        removeClickMonitor();
        return;
    }
    if (globalClickMonitor) {
        return;
    }
    // The monitor is ours and tells nothing once it is dropped.
    globalClickMonitor = platform::monitorDesktopButtons(
        [this](platform::DesktopButtonEvent event, std::optional<platform::PointerState> pointer) {
            handleClick(event, pointer);
        },
        host.scale);
}

void DesktopPointer::removeClickMonitor() {
    globalClickMonitor.reset();
}

void DesktopPointer::stopCursorTimer() {
    desktopCursorTimer.reset();
}

void DesktopPointer::updateCursorTimer() {
    if (host.blocked() || !host.anyStageShown() || host.fromCompositor()) {
        desktopCursorTimer.reset();
        // A reading from before the pause would come back as if new.
        pointerPoll.reset();
        return;
    }
    const bool front = host.otherAppFrontmost();
    const bool idle = host.clock() - lastMouseMoveUptime > idleAfterSeconds && !dispatchedDesktopMouseDown;
    const double interval = idle ? (front ? 0.25 : 0.16) : (front ? 0.08 : 0.028);
    if (desktopCursorTimer && std::abs(currentCursorPollInterval - interval) <= 0.005) {
        return;
    }
    currentCursorPollInterval = interval;
    desktopCursorTimer = std::make_unique<QTimer>();
    // Qt's coarse timers may fire 5 % late, which suits the slow rate; the fast one stays precise.
    desktopCursorTimer->setTimerType(idle ? Qt::CoarseTimer : Qt::PreciseTimer);
    desktopCursorTimer->setInterval(static_cast<int>(std::lround(interval * 1000)));
    QTimer* timer = desktopCursorTimer.get();
    QObject::connect(timer, &QTimer::timeout, timer, [this] { pollCursor(); });
    desktopCursorTimer->start();
}

void DesktopPointer::pollCursor() {
    if (host.blocked()) {
        return;
    }
    const std::optional<platform::PointerState> pointer = polledPointer();
    if (!pointer) {
        return;
    }
    const QPointF p(pointer->position.x, pointer->position.y);
    const double now = host.clock();
    const QPointF last = lastPolledMousePt;
    const bool held = pointer->leftButton;

    if (held && !dispatchedDesktopMouseDown) {
        // A press the monitor did not report.
        lastMouseMoveUptime = now;
        lastPolledMousePt = p;
        dispatchedDesktopMouseDown = true;
        if (currentCursorPollInterval > 0.06) {
            updateCursorTimer();
        }
        const auto [isDown, kind] = trackClick(p, now, pointer->altKey);
        dispatchPress(isDown, kind, p);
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
        dispatchEvent(false, "up", p);
        return;
    }
    if (distanceSquared(p, last) >= 2) {
        lastMouseMoveUptime = now;
        lastPolledMousePt = p;
        if (currentCursorPollInterval > 0.06) {
            updateCursorTimer();
        }
        const bool isDown = held && (pointer->altKey || !host.fileManagerFrontmost());
        dispatchEvent(isDown, "move", p);
        return;
    }
    // The cursor rests: a window that opened over it ends the stage's pointer.
    host.cursorRests(p);
    if (currentCursorPollInterval < 0.1 && now - lastMouseMoveUptime > idleAfterSeconds) {
        updateCursorTimer();
    }
}

QPointF DesktopPointer::latestPoint() {
    const std::optional<platform::PointerState> pointer = polledPointer();
    return pointer ? QPointF(pointer->position.x, pointer->position.y) : lastPolledMousePt;
}

void DesktopPointer::handleClick(platform::DesktopButtonEvent event,
                                 std::optional<platform::PointerState> pointer) {
    if (host.blocked()) {
        return;
    }
    const double now = host.clock();
    lastMouseMoveUptime = now;
    if (event == platform::DesktopButtonEvent::leftDown) {
        host.leftPressed(now);
    } else if (event == platform::DesktopButtonEvent::leftUp) {
        host.leftReleased();
    }
    // The poll's reading may be of before this press or release: the next one is of after it.
    pointerPoll.reset();
    const QPointF p = pointer ? QPointF(pointer->position.x, pointer->position.y) : lastPolledMousePt;
    lastPolledMousePt = p;
    switch (event) {
    case platform::DesktopButtonEvent::rightDown:
        // With the file manager in front the press is its own, unless Alt is held.
        if ((pointer && pointer->altKey) || !host.fileManagerFrontmost()) {
            dispatchPress(false, "rightDown", p);
        }
        break;
    case platform::DesktopButtonEvent::leftDown:
        if (!dispatchedDesktopMouseDown) {
            dispatchedDesktopMouseDown = true;
            const auto [isDown, kind] = trackClick(p, now, pointer && pointer->altKey);
            dispatchPress(isDown, kind, p);
        }
        break;
    case platform::DesktopButtonEvent::leftUp:
        if (dispatchedDesktopMouseDown) {
            dispatchedDesktopMouseDown = false;
            prevDesktopPressWasDrag = currentDesktopPressDragged;
            currentDesktopPressDragged = false;
            dispatchEvent(false, "up", p);
        }
        break;
    }
}

void DesktopPointer::handleBackgroundPointer(platform::BackgroundPointerEvent::Kind kind, QPointF p) {
    if (host.blocked()) {
        return;
    }
    lastPolledMousePt = p;
    lastMouseMoveUptime = host.clock();
    switch (kind) {
    case platform::BackgroundPointerEvent::Kind::motion:
        if (backgroundLeftHeld && distanceSquared(desktopLeftDownStartPt, p) >= dragDistance * dragDistance) {
            currentDesktopPressDragged = true;
            prevDesktopPressWasDrag = true;
        }
        dispatchEvent(backgroundLeftHeld, "move", p);
        break;
    case platform::BackgroundPointerEvent::Kind::leftDown:
        backgroundLeftHeld = true;
        handleClick(platform::DesktopButtonEvent::leftDown, std::nullopt);
        break;
    case platform::BackgroundPointerEvent::Kind::leftUp:
        backgroundLeftHeld = false;
        handleClick(platform::DesktopButtonEvent::leftUp, std::nullopt);
        break;
    case platform::BackgroundPointerEvent::Kind::rightDown:
        handleClick(platform::DesktopButtonEvent::rightDown, std::nullopt);
        break;
    }
}

std::pair<bool, std::string> DesktopPointer::trackClick(QPointF p, double now, bool altHeld) {
    desktopLeftDownStartPt = p;
    currentDesktopPressDragged = false;
    const bool quick = now - prevDesktopLeftClickUptime < quickPressSeconds &&
                       (distanceSquared(prevDesktopLeftClickPt, p) >= dragDistance * dragDistance ||
                        prevDesktopPressWasDrag);
    prevDesktopLeftClickPt = p;
    prevDesktopLeftClickUptime = now;
    // With the file manager in front a plain press selects icons; Alt makes it the scene's.
    const bool isDown = altHeld || !host.fileManagerFrontmost();
    return {isDown, quick ? "move" : "down"};
}

void DesktopPointer::forgetPress() {
    dispatchedDesktopMouseDown = false;
    heldEvents.clear();
    heldEventTimer.reset();
}

std::optional<platform::WindowAtPointAnswer> DesktopPointer::newWindowAt(QPointF point) {
    std::optional<platform::WindowAtPointAnswer> answer =
        windowAtPointPoll.poll({point.x(), point.y()}, host.scale());
    if (!answer || (lastWindowAnswer && lastWindowAnswer->asked == answer->asked)) {
        return std::nullopt;
    }
    lastWindowAnswer = answer;
    return answer;
}

void DesktopPointer::dispatchPress(bool isDown, std::string_view kind, QPointF p) {
    if (heldEvents.empty() && host.pointKnown(p)) {
        host.dispatch(isDown, kind, p);
        return;
    }
    // A press on a window above the desktop never reaches the scene: it waits to be known.
    hold(true, isDown, kind, p);
}

void DesktopPointer::dispatchEvent(bool isDown, std::string_view kind, QPointF p) {
    if (heldEvents.empty()) {
        host.dispatch(isDown, kind, p);
        return;
    }
    hold(false, isDown, kind, p);
}

void DesktopPointer::hold(bool press, bool isDown, std::string_view kind, QPointF p) {
    heldEvents.push_back({press, isDown, std::string(kind), p, std::chrono::steady_clock::now()});
    if (!heldEventTimer) {
        heldEventTimer = std::make_unique<QTimer>();
        heldEventTimer->setTimerType(Qt::PreciseTimer);
        heldEventTimer->setInterval(heldEventPollMs);
        QTimer* timer = heldEventTimer.get();
        QObject::connect(timer, &QTimer::timeout, timer, [this] { releaseHeldEvents(); });
        heldEventTimer->start();
    }
}

void DesktopPointer::releaseHeldEvents() {
    if (host.blocked()) {
        heldEvents.clear();
    }
    while (!heldEvents.empty()) {
        const HeldEvent event = heldEvents.front();
        // Known now, or told by a query sent at its point after it (which may take longer than the
        // engine's answers count for on a busy server).
        if (event.press && !host.pointKnown(event.point) &&
            !(lastWindowAnswer && lastWindowAnswer->point.x == event.point.x() &&
              lastWindowAnswer->point.y == event.point.y() && lastWindowAnswer->asked >= event.since)) {
            return;
        }
        heldEvents.pop_front();
        host.dispatch(event.isDown, event.kind, event.point);
    }
    heldEventTimer.reset();
}
