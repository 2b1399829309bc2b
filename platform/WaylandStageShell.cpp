#include "platform/WaylandStageShell.h"

#include <EGL/egl.h>
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <wayland-egl.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/protocols/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "platform/protocols/wlr-layer-shell-unstable-v1-client-protocol.h"

namespace platform {

namespace {

constexpr const char* kLayerNamespace = "nimbrel-stage";

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename T> void moveToDefaultQueue(T* proxy) {
    if (proxy != nullptr) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(proxy), nullptr);
    }
}

} // namespace

// --- Other programs' windows

struct WaylandStageShell::Toplevel {
    WaylandStageShell* shell = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    ForeignToplevel state;
    ForeignToplevel pending;
};

// --- Listeners, in one place so that each keeps its protocol's order of events

struct WaylandStageShell::Listeners {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* shell = static_cast<WaylandStageShell*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && shell->compositor_ == nullptr) {
            shell->compositor_ = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
                   shell->layerShell_ == nullptr) {
            shell->layerShell_ = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u)));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && shell->seat_ == nullptr) {
            // Version 3: the pointer's events without frames and axis sources.
            shell->seat_ = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 3u)));
            shell->seatName_ = name;
            wl_seat_add_listener(shell->seat_, &seatListener, shell);
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && shell->shm_ == nullptr) {
            shell->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 &&
                   shell->toplevelManager_ == nullptr) {
            shell->toplevelManager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
            zwlr_foreign_toplevel_manager_v1_add_listener(shell->toplevelManager_, &managerListener, shell);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            shell->outputNames_.push_back(name);
        }
    }

    static void globalRemove(void* data, wl_registry*, std::uint32_t name) {
        auto* shell = static_cast<WaylandStageShell*>(data);
        if (name == shell->seatName_ && shell->seat_ != nullptr) {
            shell->dropPointer();
            wl_seat_destroy(shell->seat_);
            shell->seat_ = nullptr;
            shell->seatName_ = 0;
        }
        // An output Qt drops without a screen (one it had not set up yet) leaves no stale proxy in the
        // window list. Qt may hear of the removal before or after this registry does: either its screen
        // is gone now, or its screenRemoved comes next.
        if (std::erase(shell->outputNames_, name) > 0) {
            shell->forgetOutputs(nullptr);
        }
    }

    static void seatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* shell = static_cast<WaylandStageShell*>(data);
        const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
        if (hasPointer && shell->pointer_ == nullptr) {
            shell->pointer_ = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(shell->pointer_, &pointerListener, shell);
        } else if (!hasPointer) {
            shell->dropPointer();
        }
    }

    static void seatName(void*, wl_seat*, const char*) {}

    static void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                             wl_fixed_t x, wl_fixed_t y) {
        auto* shell = static_cast<WaylandStageShell*>(data);
        shell->pointerSurface_ = shell->surfaceOf(surface);
        if (shell->pointerSurface_ == nullptr) {
            return;
        }
        shell->showArrow(pointer, serial);
        shell->pointerX_ = wl_fixed_to_double(x);
        shell->pointerY_ = wl_fixed_to_double(y);
        shell->pointerEvent(BackgroundPointerEvent::Kind::motion);
    }

    static void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        static_cast<WaylandStageShell*>(data)->pointerSurface_ = nullptr;
    }

    static void pointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* shell = static_cast<WaylandStageShell*>(data);
        shell->pointerX_ = wl_fixed_to_double(x);
        shell->pointerY_ = wl_fixed_to_double(y);
        shell->pointerEvent(BackgroundPointerEvent::Kind::motion);
    }

    static void pointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                              std::uint32_t state) {
        auto* shell = static_cast<WaylandStageShell*>(data);
        const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
        if (button == BTN_LEFT) {
            shell->pointerEvent(pressed ? BackgroundPointerEvent::Kind::leftDown
                                        : BackgroundPointerEvent::Kind::leftUp);
        } else if (button == BTN_RIGHT && pressed) {
            shell->pointerEvent(BackgroundPointerEvent::Kind::rightDown);
        }
    }

    static void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                         zwlr_foreign_toplevel_handle_v1* handle) {
        auto* shell = static_cast<WaylandStageShell*>(data);
        moveToDefaultQueue(handle);
        auto entry = std::make_unique<Toplevel>();
        entry->shell = shell;
        entry->handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevelListener, entry.get());
        shell->toplevels_.push_back(std::move(entry));
    }

    static void managerFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* shell = static_cast<WaylandStageShell*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        shell->toplevelManager_ = nullptr;
    }

    static void toplevelTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void toplevelAppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}

    static void toplevelOutputEnter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
        auto* entry = static_cast<Toplevel*>(data);
        auto& outputs = entry->pending.outputs;
        // An output Qt let go of already arrives as none.
        if (output != nullptr && std::find(outputs.begin(), outputs.end(), output) == outputs.end()) {
            outputs.push_back(output);
        }
    }

    static void toplevelOutputLeave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
        auto& outputs = static_cast<Toplevel*>(data)->pending.outputs;
        outputs.erase(std::remove(outputs.begin(), outputs.end(), output), outputs.end());
    }

    static void toplevelState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        auto* entry = static_cast<Toplevel*>(data);
        entry->pending.fullscreen = false;
        entry->pending.minimized = false;
        entry->pending.activated = false;
        const auto* values = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
            if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) {
                entry->pending.fullscreen = true;
            } else if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) {
                entry->pending.minimized = true;
            } else if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) {
                entry->pending.activated = true;
            }
        }
    }

    static void toplevelDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* entry = static_cast<Toplevel*>(data);
        entry->state = entry->pending;
        entry->shell->notifyToplevels();
    }

    static void toplevelClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* entry = static_cast<Toplevel*>(data);
        WaylandStageShell* shell = entry->shell;
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        std::erase_if(shell->toplevels_,
                      [entry](const std::unique_ptr<Toplevel>& t) { return t.get() == entry; });
        shell->notifyToplevels();
    }

    static void toplevelParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static constexpr wl_seat_listener seatListener{seatCapabilities, seatName};
    static const wl_pointer_listener pointerListener;
    static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{toplevel, managerFinished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener toplevelListener{
        toplevelTitle, toplevelAppId, toplevelOutputEnter, toplevelOutputLeave,
        toplevelState, toplevelDone,  toplevelClosed,      toplevelParent};
};

// A version 3 pointer sends none of the later events, whose members newer libraries add: those stay
// empty on every release.
const wl_pointer_listener WaylandStageShell::Listeners::pointerListener = [] {
    wl_pointer_listener listener{};
    listener.enter = pointerEnter;
    listener.leave = pointerLeave;
    listener.motion = pointerMotion;
    listener.button = pointerButton;
    listener.axis = pointerAxis;
    return listener;
}();

namespace {

const zwlr_layer_surface_v1_listener layerSurfaceListener{WaylandBackgroundSurface::handleConfigureEvent,
                                                          WaylandBackgroundSurface::handleClosedEvent};
const wl_callback_listener frameListener{WaylandBackgroundSurface::handleFrameDoneEvent};

} // namespace

// --- The shell

wl_display* qtWaylandDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        return nullptr;
    }
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native != nullptr ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                             : nullptr;
}

WaylandStageShell* WaylandStageShell::shared() {
    static std::unique_ptr<WaylandStageShell> shell = [] {
        std::unique_ptr<WaylandStageShell> made;
        wl_display* display = qtWaylandDisplay();
        if (display == nullptr) {
            return made;
        }
        made.reset(new WaylandStageShell());
        made->display_ = display;
        // The globals are read on a queue of our own, so that nothing of Qt's is dispatched here; then
        // everything moves to the default queue, which Qt dispatches on the main thread.
        wl_event_queue* queue = wl_display_create_queue(display);
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
        made->registry_ = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        wl_registry_add_listener(made->registry_, &Listeners::registryListener, made.get());
        // The second round trip brings the answers to the binds (seat capabilities, the window list).
        const bool answered = wl_display_roundtrip_queue(display, queue) >= 0 &&
                              wl_display_roundtrip_queue(display, queue) >= 0;
        moveToDefaultQueue(made->registry_);
        moveToDefaultQueue(made->compositor_);
        moveToDefaultQueue(made->layerShell_);
        moveToDefaultQueue(made->seat_);
        moveToDefaultQueue(made->pointer_);
        moveToDefaultQueue(made->shm_);
        moveToDefaultQueue(made->toplevelManager_);
        wl_event_queue_destroy(queue);
        if (!answered || made->compositor_ == nullptr || made->layerShell_ == nullptr) {
            made.reset();
            return made;
        }
        // Qt lets go of a screen's output right after telling of its removal.
        made->screenRemoved_ =
            QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, [shell = made.get()](QScreen* screen) {
                if (wl_output* output = outputOf(*screen)) {
                    shell->forgetOutputs(output);
                }
            });
        return made;
    }();
    return shell.get();
}

WaylandStageShell::~WaylandStageShell() {
    // At exit Qt's connection may be gone already: nothing is sent then.
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    QObject::disconnect(screenRemoved_);
    for (auto& toplevel : toplevels_) {
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    }
    toplevels_.clear();
    if (toplevelManager_ != nullptr) {
        zwlr_foreign_toplevel_manager_v1_destroy(toplevelManager_);
    }
    dropPointer();
    if (cursorTheme_ != nullptr) {
        wl_cursor_theme_destroy(cursorTheme_);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    if (shm_ != nullptr) {
        wl_shm_destroy(shm_);
    }
    if (layerShell_ != nullptr) {
        zwlr_layer_shell_v1_destroy(layerShell_);
    }
    if (compositor_ != nullptr) {
        wl_compositor_destroy(compositor_);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    flush();
}

void WaylandStageShell::flush() {
    wl_display_flush(display_);
}

std::unique_ptr<WaylandBackgroundSurface> WaylandStageShell::makeBackground(QScreen& screen) {
    wl_output* output = outputOf(screen);
    if (output == nullptr) {
        return nullptr;
    }
    std::unique_ptr<WaylandBackgroundSurface> background(new WaylandBackgroundSurface());
    WaylandBackgroundSurface& b = *background;
    b.shell_ = this;
    b.scale_ = std::max(1, static_cast<int>(std::lround(screen.devicePixelRatio())));
    b.surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_set_buffer_scale(b.surface_, b.scale_);
    b.layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(
        layerShell_, b.surface_, output, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kLayerNamespace);
    zwlr_layer_surface_v1_set_anchor(
        b.layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(b.layerSurface_, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(b.layerSurface_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(b.layerSurface_,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    zwlr_layer_surface_v1_add_listener(b.layerSurface_, &layerSurfaceListener, &b);
    // The first commit carries no picture: the compositor answers with the size.
    wl_surface_commit(b.surface_);
    flush();
    surfaces_.push_back(&b);
    return background;
}

bool WaylandStageShell::hasFullscreenWindow(QScreen& screen) const {
    wl_output* output = outputOf(screen);
    if (output == nullptr) {
        return false;
    }
    return std::any_of(toplevels_.begin(), toplevels_.end(), [output](const std::unique_ptr<Toplevel>& t) {
        const auto& outputs = t->state.outputs;
        return t->state.fullscreen && t->state.activated && !t->state.minimized &&
               std::find(outputs.begin(), outputs.end(), output) != outputs.end();
    });
}

std::vector<ForeignToplevel> WaylandStageShell::toplevels() const {
    std::vector<ForeignToplevel> list;
    for (const auto& toplevel : toplevels_) {
        list.push_back(toplevel->state);
    }
    return list;
}

wl_output* WaylandStageShell::outputOf(QScreen& screen) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native != nullptr ? static_cast<wl_output*>(native->nativeResourceForScreen("output", &screen))
                             : nullptr;
}

void WaylandStageShell::forgetOutputs(wl_output* output) {
    std::vector<wl_output*> current;
    if (output == nullptr) {
        for (QScreen* screen : QGuiApplication::screens()) {
            current.push_back(outputOf(*screen));
        }
    }
    const auto gone = [&](wl_output* listed) {
        return output != nullptr ? listed == output
                                 : std::find(current.begin(), current.end(), listed) == current.end();
    };
    // No stage's coverage changes: the output's own stage goes with its screen.
    for (auto& toplevel : toplevels_) {
        std::erase_if(toplevel->state.outputs, gone);
        std::erase_if(toplevel->pending.outputs, gone);
    }
}

void WaylandStageShell::notifyToplevels() {
    if (toplevelsChanged_) {
        toplevelsChanged_();
    }
}

WaylandBackgroundSurface* WaylandStageShell::surfaceOf(wl_surface* surface) const {
    const auto found =
        std::find_if(surfaces_.begin(), surfaces_.end(),
                     [surface](const WaylandBackgroundSurface* s) { return s->surface_ == surface; });
    return found != surfaces_.end() ? *found : nullptr;
}

void WaylandStageShell::pointerEvent(BackgroundPointerEvent::Kind kind) {
    WaylandBackgroundSurface* target = pointerSurface_;
    if (target == nullptr || !target->onPointer) {
        return;
    }
    target->onPointer(BackgroundPointerEvent{kind, pointerX_, pointerY_});
}

void WaylandStageShell::showArrow(wl_pointer* pointer, std::uint32_t serial) {
    if (shm_ == nullptr) {
        return;
    }
    if (cursorTheme_ == nullptr) {
        cursorTheme_ = wl_cursor_theme_load(nullptr, 24, shm_);
        if (cursorTheme_ != nullptr) {
            cursor_ = wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr");
        }
        if (cursor_ != nullptr && cursor_->image_count > 0) {
            cursorSurface_ = wl_compositor_create_surface(compositor_);
            wl_surface_attach(cursorSurface_, wl_cursor_image_get_buffer(cursor_->images[0]), 0, 0);
            wl_surface_commit(cursorSurface_);
        }
    }
    if (cursorSurface_ == nullptr) {
        return;
    }
    const wl_cursor_image* image = cursor_->images[0];
    wl_pointer_set_cursor(pointer, serial, cursorSurface_, static_cast<std::int32_t>(image->hotspot_x),
                          static_cast<std::int32_t>(image->hotspot_y));
}

void WaylandStageShell::dropPointer() {
    if (pointer_ != nullptr) {
        wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
    }
    pointerSurface_ = nullptr;
    if (cursorSurface_ != nullptr) {
        wl_surface_destroy(cursorSurface_);
        cursorSurface_ = nullptr;
    }
    cursor_ = nullptr;
}

// --- One output's background

WaylandBackgroundSurface::~WaylandBackgroundSurface() {
    releaseEGL();
    if (shell_ != nullptr) {
        std::erase(shell_->surfaces_, this);
        if (shell_->pointerSurface_ == this) {
            shell_->pointerSurface_ = nullptr;
        }
    }
    if (frameCallback_ != nullptr) {
        wl_callback_destroy(frameCallback_);
    }
    if (layerSurface_ != nullptr) {
        zwlr_layer_surface_v1_destroy(layerSurface_);
    }
    if (surface_ != nullptr) {
        wl_surface_destroy(surface_);
    }
    if (shell_ != nullptr) {
        shell_->flush();
    }
}

void WaylandBackgroundSurface::handleConfigureEvent(void* data, zwlr_layer_surface_v1* layerSurface,
                                                    std::uint32_t serial, std::uint32_t width,
                                                    std::uint32_t height) {
    auto* b = static_cast<WaylandBackgroundSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
    b->width_ = static_cast<int>(width);
    b->height_ = static_cast<int>(height);
    b->wantedPixelWidth_ = b->width_ * b->scale_;
    b->wantedPixelHeight_ = b->height_ * b->scale_;
    if (b->onConfigure) {
        b->onConfigure();
    }
}

void WaylandBackgroundSurface::handleClosedEvent(void* data, zwlr_layer_surface_v1*) {
    auto* b = static_cast<WaylandBackgroundSurface*>(data);
    b->closed_ = true;
    b->wantedPixelWidth_ = 0;
    b->wantedPixelHeight_ = 0;
    if (b->onClosed) {
        b->onClosed();
    }
}

void WaylandBackgroundSurface::handleFrameDoneEvent(void* data, wl_callback* callback, std::uint32_t) {
    auto* b = static_cast<WaylandBackgroundSurface*>(data);
    wl_callback_destroy(callback);
    b->frameCallback_ = nullptr;
    b->pendingSince_ = 0;
    b->framePending_ = false;
    if (b->onFrameDone) {
        b->onFrameDone();
    }
}

void WaylandBackgroundSurface::requestFrame() {
    if (frameCallback_ != nullptr || !configured()) {
        return;
    }
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &frameListener, this);
    pendingSince_ = monotonicSeconds();
    framePending_ = true;
}

bool WaylandBackgroundSurface::makeCurrent(void* eglDisplay, void* eglContext, void* eglConfig) {
    const int width = wantedPixelWidth_.load();
    const int height = wantedPixelHeight_.load();
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (eglSurface_ != nullptr && eglDisplay_ != eglDisplay) {
        releaseEGL();
    }
    if (eglWindow_ == nullptr) {
        eglWindow_ = wl_egl_window_create(surface_, width, height);
        if (eglWindow_ == nullptr) {
            return false;
        }
        eglWidth_ = width;
        eglHeight_ = height;
    }
    if (eglSurface_ == nullptr) {
        EGLSurface surface =
            eglCreateWindowSurface(static_cast<EGLDisplay>(eglDisplay), static_cast<EGLConfig>(eglConfig),
                                   reinterpret_cast<EGLNativeWindowType>(eglWindow_), nullptr);
        if (surface == EGL_NO_SURFACE) {
            return false;
        }
        eglSurface_ = surface;
        eglDisplay_ = eglDisplay;
    }
    if (width != eglWidth_ || height != eglHeight_) {
        wl_egl_window_resize(eglWindow_, width, height, 0, 0);
        eglWidth_ = width;
        eglHeight_ = height;
    }
    if (eglMakeCurrent(static_cast<EGLDisplay>(eglDisplay), eglSurface_, eglSurface_,
                       static_cast<EGLContext>(eglContext)) != EGL_TRUE) {
        return false;
    }
    // The compositor's frame callbacks pace the stage: a swap never waits for one.
    eglSwapInterval(static_cast<EGLDisplay>(eglDisplay), 0);
    return true;
}

bool WaylandBackgroundSurface::swapBuffers() {
    if (eglSurface_ == nullptr) {
        return false;
    }
    return eglSwapBuffers(static_cast<EGLDisplay>(eglDisplay_), eglSurface_) == EGL_TRUE;
}

void WaylandBackgroundSurface::releaseEGL() {
    if (eglSurface_ != nullptr) {
        auto display = static_cast<EGLDisplay>(eglDisplay_);
        if (eglGetCurrentSurface(EGL_DRAW) == eglSurface_) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroySurface(display, eglSurface_);
        eglSurface_ = nullptr;
        eglDisplay_ = nullptr;
    }
    if (eglWindow_ != nullptr) {
        wl_egl_window_destroy(eglWindow_);
        eglWindow_ = nullptr;
    }
    eglWidth_ = 0;
    eglHeight_ = 0;
}

} // namespace platform
