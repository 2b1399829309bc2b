#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

// The desktop as other applications' windows make it up (X11 through xcb): the window list of the
// current workspace, the window at a point, the active window, the pointer, and watches of clicks and
// of windows coming and going. Coordinates are the X server's root pixels divided by `scale` (Qt's
// global logical pixels, y down).
namespace platform {

struct DesktopPoint {
    double x = 0;
    double y = 0;
};

struct DesktopRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
};

// Stacking layers of the window list: windows below 0 (the desktop, windows kept below) never cover
// the desktop; 0 is a normal window; above 0 are windows kept above (floating), docks and popups.
inline constexpr std::int64_t desktopLayer = -2;
inline constexpr std::int64_t belowLayer = -1;
inline constexpr std::int64_t normalLayer = 0;
inline constexpr std::int64_t floatingLayer = 3;
inline constexpr std::int64_t dockLayer = 20;
inline constexpr std::int64_t popupLayer = 101;

// One window of the list. A value the window does not carry is none.
struct DesktopWindowInfo {
    std::uint32_t windowNumber = 0; // the client window
    std::optional<std::int64_t> layer;
    std::optional<std::int64_t> ownerPID; // _NET_WM_PID
    std::optional<double> alpha;          // _NET_WM_WINDOW_OPACITY, 0...1
    std::optional<DesktopRect> bounds;    // with the window manager's frame extents
};

// The managed windows shown on the current workspace (viewable, not minimised), desktop windows left
// out, bottom to top (_NET_CLIENT_LIST_STACKING; the root's mapped children without a window
// manager). None when the X server can't be reached. Opens a connection of its own: any thread.
std::optional<std::vector<DesktopWindowInfo>> copyOnScreenWindowList(double scale);

// The topmost top-level window at a point (0 when the desktop's root shows there) and the client
// window inside it (the top-level itself when it is not a window manager's frame).
struct DesktopWindowAtPoint {
    std::uint32_t window = 0;
    std::uint32_t client = 0;
};

// The window at a point and its layer (from the client's type and states), read without waiting on
// the X server: each poll takes the answers that have come, sends the queries that follow from them,
// and once a query is whole starts the next one at the point it is given. It gives the latest whole
// answer, of the point its query was started at and the time it was started; none before the first.
// Without an X server every answer is at once: no window. Qt's connection; main thread.
struct WindowAtPointAnswer {
    DesktopPoint point;
    std::chrono::steady_clock::time_point asked;
    DesktopWindowAtPoint hit;
    // None when no window is there or its layer can't be read.
    std::optional<std::int64_t> layer;
};
class WindowAtPointPoll {
public:
    WindowAtPointPoll();
    ~WindowAtPointPoll();
    WindowAtPointPoll(const WindowAtPointPoll&) = delete;
    WindowAtPointPoll& operator=(const WindowAtPointPoll&) = delete;

    std::optional<WindowAtPointAnswer> poll(DesktopPoint point, double scale);
    // Forgets the answer and the query on the way.
    void reset();

private:
    struct Query;
    std::unique_ptr<Query> query_;
    std::optional<WindowAtPointAnswer> answer_;
    // The atoms the queries read, interned on the connection named (once).
    xcb_connection_t* atomsConnection_ = nullptr;
    std::vector<std::uint32_t> atoms_;
};

// The window at each point and its layer, as WindowAtPointPoll tells, one answer a point in the order
// given (each `asked` when its point was read); none when the X server can't be reached. Opens a
// connection of its own and waits for the answers: any thread but the main thread.
std::optional<std::vector<WindowAtPointAnswer>> windowsAtPoints(const std::vector<DesktopPoint>& points,
                                                                double scale);

// The pointer and the buttons and keys held with it. None off X11.
struct PointerState {
    DesktopPoint position;
    bool leftButton = false;
    bool altKey = false; // the Option key of other desktops
};
std::optional<PointerState> queryPointer(double scale);

// The pointer read without waiting on the X server (a busy server answers a query late): each poll
// takes the answer to the query out when it has come, sends the next one and gives the latest
// reading. None until the first answer (and off X11). Qt's connection; main thread.
class PointerPoll {
public:
    PointerPoll() = default;
    ~PointerPoll();
    PointerPoll(const PointerPoll&) = delete;
    PointerPoll& operator=(const PointerPoll&) = delete;

    std::optional<PointerState> poll(double scale);
    // Forgets the reading and the answer on the way: the next reading is of a query sent after this.
    void reset();

private:
    struct Reading {
        std::int16_t rootX = 0;
        std::int16_t rootY = 0;
        std::uint16_t mask = 0;
    };
    std::optional<PointerState> latest(double scale) const;
    void discardPending();
    xcb_connection_t* connection_ = nullptr;
    std::optional<unsigned int> pending_; // the sequence number of the query on the way
    std::optional<Reading> reading_;
};

// Presses and releases of the mouse anywhere on the desktop (XInput 2 raw events on the root), told on
// the main thread in the order they came, each with the pointer read right after it (at the scale
// `scale` gives; none when the server could not tell). Raw events carry no position, so the monitor
// asks for it on its own connection and tells of an event once the answer has come: nothing waits on
// the X server. The watch ends when the returned object is dropped; none when XInput 2 is missing.
enum class DesktopButtonEvent { leftDown = 1, leftUp, rightDown };
class DesktopButtonMonitor {
public:
    virtual ~DesktopButtonMonitor() = default;
};
using DesktopButtonHandler = std::function<void(DesktopButtonEvent, std::optional<PointerState>)>;
std::unique_ptr<DesktopButtonMonitor> monitorDesktopButtons(DesktopButtonHandler handler,
                                                            std::function<double()> scale = {});

// The active window's application: its process id (_NET_WM_PID) and WM_CLASS class, and whether it is
// the desktop itself (a window of type _NET_WM_WINDOW_TYPE_DESKTOP) or a window of the desktop's file
// manager.
struct FrontmostApplication {
    std::optional<std::int64_t> pid;
    std::string windowClass;
    bool isDesktop = false;
};

// Tells (main thread) of a change of the active window, with the new one's process id when known; of
// top-level windows mapped or unmapped (coalesced over 100 ms); and of a change of the current
// workspace. Keeps the active window's application up to date meanwhile. Its own connection is read
// as its events and answers come: nothing waits on the X server, and a change is told once the new
// window's application is known. The watch ends when the returned object is dropped.
struct DesktopActivityEvents {
    std::function<void(std::optional<std::int64_t> pid)> activated;
    std::function<void()> visibilityChanged;
    std::function<void()> workspaceChanged;
};
class DesktopActivityWatch {
public:
    virtual ~DesktopActivityWatch() = default;
    // The active window's application as last read: none while no window is active, before the first
    // reading has come, and without an X server. Never waits.
    virtual std::optional<FrontmostApplication> frontmost() const = 0;
};
std::unique_ptr<DesktopActivityWatch> watchDesktopActivity(DesktopActivityEvents events);

} // namespace platform
