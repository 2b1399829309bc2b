#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

// A press or a move the screen saver sees.
enum class SaverMouseEvent { leftDown = 1, rightDown, moved };

// The screen saver's input: the monitors of keys and mouse events to the engine's windows and of
// presses anywhere on the desktop, while the saver runs, the grace after its start within which the
// mouse does not end it, and the observer of the engine losing the keyboard. Main thread.
class SaverInput final : public QObject {
public:
    // What the monitors hand on; each says whether the event is consumed. A mouse event comes with the
    // global point it tells of, when it tells of one.
    struct Handlers {
        std::function<bool(const QKeyEvent&)> key;
        std::function<bool(SaverMouseEvent, std::optional<QPointF>)> mouse;
    };

    SaverInput();
    ~SaverInput() override;
    SaverInput(const SaverInput&) = delete;
    SaverInput& operator=(const SaverInput&) = delete;

    // The saver started at `uptime` with the pointer at `pointer`: the grace and the distance the
    // pointer must travel count from there.
    void entered(double uptime, QPointF pointer);
    // Installs whichever of the three monitors is not installed yet: key presses and mouse events to
    // the engine's windows, and presses anywhere (which it only observes).
    void installMonitors(Handlers handlers);
    void removeMonitors();
    bool monitorsKeys() const { return localKeyMonitor_ != nullptr; }
    bool monitorsMouse() const { return localMouseMonitor_ != nullptr; }
    bool monitorsDesktopButtons() const { return saverGlobalEventMonitor_ != nullptr; }

    // Whether `event` at `uptime` ends the saver: a press after its grace, or a move after the longer
    // grace that took the pointer (now at `pointer`; none: unknown) far enough from where it was.
    bool endsSaver(SaverMouseEvent event, double uptime, std::optional<QPointF> pointer) const;

    // Calls `resigned` once none of the engine's windows holds the keyboard any more (on the turn after
    // the focus left, if it has not come back by then); installed once, and not without a GUI.
    void observeResignActive(std::function<void()> resigned);

private:
    double saverEnterTimestamp_ = 0;
    QPointF saverInitialMousePt_;
    std::shared_ptr<void> localKeyMonitor_;
    std::shared_ptr<void> localMouseMonitor_;
    std::shared_ptr<void> saverGlobalEventMonitor_;
    bool observesResignActive_ = false;
};
