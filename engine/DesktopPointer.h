#pragma once

#include "platform/Desktop.h"
#include "platform/WaylandStageShell.h"

#include <QPointF>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class QTimer;

// The mouse on the desktop: the stages lie below the icons and let every click through, so the engine
// watches presses anywhere (the click monitor) and polls the cursor (the cursor timer), tells presses
// from quick second presses and drags, and hands each event to the engine, which gives it to the stage
// under it. On Wayland the compositor's background surfaces tell of the pointer instead.
// Main thread; the monitor and the timer it makes live as long as it does.
class DesktopPointer final {
public:
    // What the pointer asks of the engine that holds it; every hook is set.
    struct Host {
        // No pointer event may reach a stage now (menu open, saver, paused, asleep, locked).
        std::function<bool()> blocked;
        // The compositor tells of the pointer over the desktop: no X server's pointer or clicks count.
        std::function<bool()> fromCompositor;
        // Some stage is neither hidden by another window nor covered whole.
        std::function<bool()> anyStageShown;
        // Another application than the engine and the desktop's file manager is active.
        std::function<bool()> otherAppFrontmost;
        // The desktop's file manager is in front: a plain press is its own.
        std::function<bool()> fileManagerFrontmost;
        // Device pixels per global coordinate unit.
        std::function<double()> scale;
        // A pointer event at a global point, for the stage under it.
        std::function<void(bool isDown, std::string_view kind, QPointF point)> dispatch;
        // The cursor rests at a global point, where a window may have opened over the stage.
        std::function<void(QPointF point)> cursorRests;
        // Whether what lies over the desktop at a global point is known now (never waits): a press at a
        // point not yet known, and what follows it, wait for it.
        std::function<bool(QPointF point)> pointKnown;
        // A left press or release the click monitor told of (at `now`, before it is dispatched).
        std::function<void(double now)> leftPressed;
        std::function<void()> leftReleased;
        // Seconds of the monotonic clock.
        std::function<double()> clock;
    };

    // `lastPoint`: where the pointer is taken to be until the first reading.
    DesktopPointer(Host host, QPointF lastPoint);
    ~DesktopPointer();
    DesktopPointer(const DesktopPointer&) = delete;
    DesktopPointer& operator=(const DesktopPointer&) = delete;

    // Installs the click monitor, or removes it while desktop input is blocked or the compositor tells
    // of the pointer.
    void syncClickMonitor();
    void removeClickMonitor();
    // Starts, re-tunes (fast while the mouse moves, slow at rest) or stops the cursor poll.
    void updateCursorTimer();
    void stopCursorTimer();

    // What the click monitor tells, with the pointer it read right after the event (none: where the
    // last event or reading put it). Never waits on the X server.
    void handleClick(platform::DesktopButtonEvent event, std::optional<platform::PointerState> pointer);
    // One tick of the cursor poll: presses, releases and moves the monitor did not report.
    void pollCursor();
    // The pointer over a compositor's background surface, at a global point.
    void handleBackgroundPointer(platform::BackgroundPointerEvent::Kind kind, QPointF point);
    // A left press (`altHeld`: with Alt held): whether it counts as held down, and its kind ("down",
    // or "move" for a quick second press elsewhere or after a drag).
    std::pair<bool, std::string> trackClick(QPointF point, double now, bool altHeld);
    // The saver took the screens: a press handed on before has no release to wait for, and none that
    // waits is handed on.
    void forgetPress();

    // The window at a global point, asked without waiting on the X server: the answer that came since
    // the last call, of whatever point its query was started at (the next one is started at this
    // point); none when none came.
    std::optional<platform::WindowAtPointAnswer> newWindowAt(QPointF point);
    // The latest answer, new or not.
    const std::optional<platform::WindowAtPointAnswer>& lastWindowAt() const { return lastWindowAnswer; }

    bool hasClickMonitor() const { return globalClickMonitor != nullptr; }
    bool isCursorTimerRunning() const { return desktopCursorTimer != nullptr; }
    // The cursor poll's interval in seconds (the last one set, also while stopped).
    double cursorPollInterval() const { return currentCursorPollInterval; }
    // A left press was handed on and its release not yet.
    bool isPressDispatched() const { return dispatchedDesktopMouseDown; }
    // The pointer's global point at the last event or reading.
    QPointF lastPoint() const { return lastPolledMousePt; }
    // The pointer's global point now, as far as it is known without waiting on the X server: the cursor
    // poll's latest reading, else lastPoint.
    QPointF latestPoint();
    // Events wait for what lies at a press's point.
    bool hasHeldEvents() const { return !heldEvents.empty(); }

private:
    // The cursor poll's latest reading (never waits on the X server); none while the compositor tells
    // of the pointer, or before the first answer.
    std::optional<platform::PointerState> polledPointer();
    // Hands on a press, or holds it (and what follows it) until what lies at its point is known.
    void dispatchPress(bool isDown, std::string_view kind, QPointF point);
    void dispatchEvent(bool isDown, std::string_view kind, QPointF point);
    void hold(bool press, bool isDown, std::string_view kind, QPointF point);
    void releaseHeldEvents();

    struct HeldEvent {
        bool press = false;
        bool isDown = false;
        std::string kind;
        QPointF point;
        std::chrono::steady_clock::time_point since;
    };

    Host host;
    std::unique_ptr<platform::DesktopButtonMonitor> globalClickMonitor;
    std::unique_ptr<QTimer> desktopCursorTimer;
    // The cursor poll's reading, taken without waiting on the X server.
    platform::PointerPoll pointerPoll;
    QPointF lastPolledMousePt;
    bool dispatchedDesktopMouseDown = false;
    bool backgroundLeftHeld = false;
    QPointF desktopLeftDownStartPt;
    QPointF prevDesktopLeftClickPt;
    double prevDesktopLeftClickUptime = -10.0;
    bool currentDesktopPressDragged = false;
    bool prevDesktopPressWasDrag = false;
    double lastMouseMoveUptime = 0;
    double currentCursorPollInterval = 0.024;
    // The window at the point last asked, read without waiting on the X server.
    platform::WindowAtPointPoll windowAtPointPoll;
    std::optional<platform::WindowAtPointAnswer> lastWindowAnswer;
    std::deque<HeldEvent> heldEvents;
    // Asks again while events are held.
    std::unique_ptr<QTimer> heldEventTimer;
};
