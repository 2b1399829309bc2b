#pragma once

#include <functional>
#include <memory>
#include <vector>

// What GNOME Shell shows over the desktop's background of each monitor (a full-screen window, the
// lock screen, the overview's app grid), as our shell extension tells on the session bus: the
// monitors it lists in the CoveredMonitors property of com.nimbrel.StageBackground at
// /com/nimbrel/StageBackground. Only the current owner of org.gnome.Shell is heard. Main thread:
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

class GnomeShellCoverage {
public:
    // `changed` runs on the main thread whenever the list changes.
    explicit GnomeShellCoverage(std::function<void()> changed);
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
