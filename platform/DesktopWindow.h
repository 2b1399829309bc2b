#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/DesktopWindowStyle.h"
// The stages follow another program's desktop window over them.
#include "platform/OtherDesktopWindow.h"

class QWindow;

namespace platform {

// A window below the desktop icons, on every workspace, as the X server holds it.
struct DesktopWindowState {
    bool unmanaged = false;        // override-redirect: no window manager frames or stacks it
    bool typeIsDesktop = false;    // _NET_WM_WINDOW_TYPE is _NET_WM_WINDOW_TYPE_DESKTOP
    bool below = false;            // _NET_WM_STATE_BELOW
    bool sticky = false;           // _NET_WM_STATE_STICKY
    bool skipTaskbar = false;      // _NET_WM_STATE_SKIP_TASKBAR
    bool skipPager = false;        // _NET_WM_STATE_SKIP_PAGER
    std::uint32_t desktop = 0;     // _NET_WM_DESKTOP; 0xFFFFFFFF is every workspace
    int inputShapeRectangles = -1; // rectangles of the input shape; 0 lets every click through
    // The same of the window manager's frame around it; -1 when no window manager frames it.
    int frameInputShapeRectangles = -1;
    bool bypassCompositorOff = false; // _NET_WM_BYPASS_COMPOSITOR 2: never unredirected
};

inline constexpr const char* kDesktopShellStageTitle = "Nimbrel Stage";
// The class (WM_CLASS) of the stages' windows below the icons.
inline constexpr const char* kStageWindowClass = "NimbrelStage";

// Creates the native window of `window` without mapping it and marks it as a desktop window: type
// DESKTOP, below the others, sticky, skipping taskbar and pager, on every workspace, never taking
// focus, with an empty input shape, never unredirected by a compositor, and at the bottom of the
// stack. Call before the window is first shown. False where the session is not X11.
bool prepareDesktopWindow(QWindow& window, DesktopWindowStyle style = DesktopWindowStyle::belowIcons);

// An empty input shape (clicks reach what lies below, the desktop) or the whole window (the stage
// takes the pointer, as a screen saver does), on the window and on the window manager's frame around
// it. Also says whether the window takes key focus.
void setDesktopWindowTakesInput(QWindow& window, bool takesInput);

// Puts the window at the bottom of the stacking order when another window that overlaps it lies
// below it (another program's desktop window), and clears the input shape of a frame the window
// manager put around it since; call on every stacking change.
void lowerDesktopWindow(QWindow& window);

// Takes a hidden window off the screen again when the X server shows it mapped: a window hidden
// while the window manager had not yet handled its map request is mapped by the window manager all
// the same. Unmaps it and tells the window manager it is withdrawn; nothing while the window is meant
// to show or is not mapped. Call on stacking changes while the window is hidden.
void withdrawHiddenDesktopWindow(QWindow& window);

// Reads the state back from the X server on a connection of its own; none when the window or the
// display can't be read.
std::optional<DesktopWindowState> readDesktopWindowState(std::uintptr_t windowId);

// What lies above a desktop window in the X server's window tree (the compositor tells nothing on
// X11).
struct DesktopWindowCover {
    // Wholly hidden by viewable opaque windows stacked above it. Every opaque window hides it, another
    // program's desktop window too; a window with an alpha channel hides it only while no compositing
    // manager runs (nothing then blends that window over it). A window not viewable is hidden.
    bool hidden = false;
    // A see-through window over the whole of it lies above it (a desktop's icon layer that a
    // compositing manager blends over the stage).
    bool underIconLayer = false;
};

// The X id of the window for readDesktopWindowCover; none off X11 or before its native window exists.
// Main thread.
std::optional<std::uintptr_t> desktopWindowId(QWindow& window);

// Reads what covers the window on a connection of its own, from any thread; none when the window or
// the display can't be read.
std::optional<DesktopWindowCover> readDesktopWindowCover(std::uintptr_t windowId);

// Calls `changed` (main thread, coalesced over 100 ms) when top-level windows are mapped, unmapped,
// moved, resized or restacked. `mayCover` is called at once (main thread), before `changed`, with
// the root rectangle of a top-level window that was just mapped, moved, resized or restacked and so
// may now cover a desktop window; none when its size is not known. The watch ends when the returned
// object is dropped.
class DesktopStackingWatch {
public:
    virtual ~DesktopStackingWatch() = default;
};
std::unique_ptr<DesktopStackingWatch>
watchDesktopStacking(std::function<void()> changed,
                     std::function<void(std::optional<QRect> window)> mayCover = nullptr);

} // namespace platform
