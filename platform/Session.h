#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The login session and the desktop's active window. Main thread; every call asks afresh.
namespace platform {

// True when logind reports the session locked (LockedHint) or not active on its seat (switched away);
// false when logind can't be asked.
bool isSessionScreenLocked();

// True when the active window is the desktop itself (a window of type _NET_WM_WINDOW_TYPE_DESKTOP) or
// a window of the desktop's file manager; false when there is no X display or no active window.
bool fileManagerIsFrontmost();

// The active window's application: its process id (_NET_WM_PID) and WM_CLASS class, and whether it is
// the desktop itself or its file manager; none when no window is active or there is no X display.
struct FrontmostApplication {
    std::optional<std::int64_t> pid;
    std::string windowClass;
    bool isDesktop = false;
};
std::optional<FrontmostApplication> frontmostApplication();

} // namespace platform
