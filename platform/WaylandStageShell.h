#pragma once

#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QScreen;
struct wl_callback;
struct wl_compositor;
struct wl_cursor;
struct wl_cursor_theme;
struct wl_display;
struct wl_egl_window;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

// The stages of a Wayland session as the compositor's background: one layer-shell surface per
// output (on Qt's own connection to the compositor, so that its GL contexts draw into them), the
// pointer over them, and the fullscreen windows of other programs (foreign-toplevel protocol).
// Main thread, except where a call says otherwise; every event arrives on the main thread, where Qt
// dispatches its connection.
namespace platform {

// Qt's own Wayland connection, or null when the application doesn't run on Wayland.
wl_display* qtWaylandDisplay();

// A press, release or movement of the pointer over a background surface, in the surface's logical
// pixels (y down).
struct BackgroundPointerEvent {
    enum class Kind { motion = 1, leftDown, leftUp, rightDown };
    Kind kind = Kind::motion;
    double x = 0;
    double y = 0;
};

// One output's background surface: anchored to every edge of its output in the background layer,
// over any exclusive zone, taking no keyboard focus. It shows what its EGL window surface last
// presented; the compositor paces it with frame callbacks.
class WaylandStageShell;

class WaylandBackgroundSurface {
public:
    ~WaylandBackgroundSurface();
    WaylandBackgroundSurface(const WaylandBackgroundSurface&) = delete;
    WaylandBackgroundSurface& operator=(const WaylandBackgroundSurface&) = delete;

    // The compositor gave it a size: frames can be shown.
    bool configured() const { return width_ > 0 && height_ > 0 && !closed_; }
    // The compositor took the surface away (its output went).
    bool closed() const { return closed_; }
    int width() const { return width_; }   // logical pixels
    int height() const { return height_; } // logical pixels
    int scale() const { return scale_; }

    // Asks the compositor to tell when it shows the next frame: call before presenting one (main
    // thread). While the answer is outstanding framePending() is true; a surface the compositor does
    // not show never answers.
    void requestFrame();
    bool framePending() const { return framePending_.load(); }
    // Monotonic seconds of the last request still waiting for its answer (0: none).
    double pendingSince() const { return pendingSince_; }

    // The EGL side, on the thread that draws (the main thread or a stage render thread): makes
    // `context` current on the surface's EGL window (made, or resized to the configured size, as
    // needed) with swaps that never wait for the compositor; false without a configured surface.
    bool makeCurrent(void* eglDisplay, void* eglContext, void* eglConfig);
    // Presents the drawn frame; false when it could not be shown.
    bool swapBuffers();
    // Lets go of the EGL window surface (the context must not be current on it elsewhere).
    void releaseEGL();

    // Told (main thread) when the compositor answers a frame request, after a new size, and when the
    // surface is closed.
    std::function<void()> onFrameDone;
    std::function<void()> onConfigure;
    std::function<void()> onClosed;
    std::function<void(const BackgroundPointerEvent&)> onPointer;

    // The protocol's events (the listeners' entries).
    static void handleConfigureEvent(void* data, zwlr_layer_surface_v1* layerSurface, std::uint32_t serial,
                                     std::uint32_t width, std::uint32_t height);
    static void handleClosedEvent(void* data, zwlr_layer_surface_v1* layerSurface);
    static void handleFrameDoneEvent(void* data, wl_callback* callback, std::uint32_t time);

private:
    friend class WaylandStageShell;
    WaylandBackgroundSurface() = default;

    WaylandStageShell* shell_ = nullptr;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    wl_callback* frameCallback_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    bool closed_ = false;
    std::atomic<bool> framePending_{false};
    double pendingSince_ = 0;
    // The drawing thread's.
    wl_egl_window* eglWindow_ = nullptr;
    void* eglDisplay_ = nullptr;
    void* eglSurface_ = nullptr;
    int eglWidth_ = 0;
    int eglHeight_ = 0;
    std::atomic<int> wantedPixelWidth_{0};
    std::atomic<int> wantedPixelHeight_{0};
};

// Another program's window as the compositor lists it. Its outputs are Qt's proxies of screens that
// are still there: the shell takes an output out of every list before Qt lets go of its proxy.
struct ForeignToplevel {
    bool fullscreen = false;
    bool minimized = false;
    bool activated = false; // it has the focus
    std::vector<wl_output*> outputs;
};

class WaylandStageShell {
public:
    // The shell on Qt's Wayland connection, made on first use; none when Qt does not run on its
    // Wayland platform or the compositor offers no layer shell.
    static WaylandStageShell* shared();
    ~WaylandStageShell();
    WaylandStageShell(const WaylandStageShell&) = delete;
    WaylandStageShell& operator=(const WaylandStageShell&) = delete;

    // A background surface on the screen's output; none when the screen has no output.
    std::unique_ptr<WaylandBackgroundSurface> makeBackground(QScreen& screen);

    // Whether the compositor lists other programs' windows; whether one of them is fullscreen on the
    // screen's output, not minimised and focused. The list says nothing of workspaces: a fullscreen
    // window on a workspace the output does not show keeps its output, and loses only the focus. One
    // that shows without the focus (another output has it) halts the stage through the frame requests
    // the compositor leaves unanswered.
    bool listsToplevels() const { return toplevelManager_ != nullptr; }
    bool hasFullscreenWindow(QScreen& screen) const;
    // The windows of the list as the compositor last described them.
    std::vector<ForeignToplevel> toplevels() const;
    // Qt's proxy of the screen's output; none for a screen without one.
    static wl_output* outputOf(QScreen& screen);
    // Told (main thread) after a window of the list changed its states or outputs, or went.
    void setToplevelsChanged(std::function<void()> changed) { toplevelsChanged_ = std::move(changed); }

    // Sends what is queued to the compositor (after requests made outside Qt's own flushes).
    void flush();

private:
    friend class WaylandBackgroundSurface;
    struct Toplevel;
    struct Listeners;
    WaylandStageShell() = default;
    void pointerEvent(BackgroundPointerEvent::Kind kind);
    void showArrow(wl_pointer* pointer, std::uint32_t serial);
    void dropPointer();
    void notifyToplevels();
    // Takes outputs out of the window list: `output`, or with none every output that is no current
    // screen's.
    void forgetOutputs(wl_output* output);
    WaylandBackgroundSurface* surfaceOf(wl_surface* surface) const;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_cursor* cursor_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevelManager_ = nullptr;
    std::uint32_t seatName_ = 0;
    std::vector<std::uint32_t> outputNames_;
    QMetaObject::Connection screenRemoved_;
    std::vector<WaylandBackgroundSurface*> surfaces_;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    std::function<void()> toplevelsChanged_;
    WaylandBackgroundSurface* pointerSurface_ = nullptr;
    double pointerX_ = 0;
    double pointerY_ = 0;
};

} // namespace platform
