#pragma once

#include <functional>
#include <memory>
#include <vector>

// What GNOME Shell shows over the desktop's background of each monitor (a full-screen window, the
// lock screen, the overview's app grid), as our shell extension tells on the session bus: the
// monitors it lists in the CoveredMonitors property of com.nimbrel.StageBackground at
// /com/nimbrel/StageBackground; and the pointer over the desktop's background, which it tells in
// that interface's Pointer signal. Only the current owner of org.gnome.Shell is heard. Main thread:
// every call is asynchronous, the answers come on the main loop.
namespace platform {

// A monitor in the shell's logical pixels.
struct ShellMonitorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ShellMonitorRect&) const = default;
};

// A press, release or movement of the pointer over the desktop's background where a stage shows,
// in the shell's logical pixels.
struct ShellPointerEvent {
    enum class Kind { motion = 1, leftDown, leftUp, rightDown };
    Kind kind = Kind::motion;
    double x = 0;
    double y = 0;
};

class GnomeShellCoverage {
public:
    // `changed` runs on the main thread whenever the list changes, `pointer` (when given) for each
    // pointer event the shell tells.
    explicit GnomeShellCoverage(std::function<void()> changed,
                                std::function<void(const ShellPointerEvent&)> pointer = {});
    ~GnomeShellCoverage();
    GnomeShellCoverage(const GnomeShellCoverage&) = delete;
    GnomeShellCoverage& operator=(const GnomeShellCoverage&) = delete;

    // Whether the shell covers the monitor at `monitor` (logical pixels): a covered monitor holds its
    // middle. False while the shell or the extension hasn't told.
    bool covers(const ShellMonitorRect& monitor) const;

    // The covered monitors as last told.
    const std::vector<ShellMonitorRect>& coveredMonitors() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace platform
