#pragma once

#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include "shared/stage/StageGL.h"
#include "shared/stage/StagePacing.h"

class QMouseEvent;
class QObject;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions_4_3_Core;
class QPointF;
class SaverCapableWindow;
class StageFrameSink;

namespace platform {
class WaylandBackgroundSurface;
}

// The drawable of a stage: the picture's pixel size and scale, as a layer would hold them.
struct StageLayer {
    StagePixelSize drawableSize{2, 2};
    double contentsScale = 1;
    int maximumDrawableCount = 2;
    bool hasContents = false; // a frame has been shown since the last release
};

// The part of a texture a quad shows, in texture coordinates (row 0 at v = 0 is the picture's top).
struct StageSourceRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// One picture laid over the scene: a texture drawn into a rectangle of the window (logical pixels,
// origin at the top left), blended with premultiplied alpha.
struct StageOverlayQuad {
    StageTexture texture;
    double x = 0, y = 0, width = 0, height = 0;
};

// The window's size in logical pixels and its scale, as a frame is drawn for it.
struct StageViewGeometry {
    double width = 1;
    double height = 1;
    double devicePixelRatio = 1;
};

// Where a view's GL work runs.
enum class StageViewThread {
    main = 1,   // the main thread makes its context current and presents
    render = 2, // a stage render thread does (StageRenderThread); the rest stays the main thread's
};

// The view that fills a stage window: its GL context (in the device's share group), the blit of
// each frame to the window with the overlay on top, and, in screen-saver mode, the pointer events
// for the scene. Main thread, except the GL calls of a view that draws on a render thread, which
// that thread makes (makeCurrentOnRenderThread, draw, releaseOnRenderThread).
class MetalStageView {
public:
    using DirectPointer = std::function<void(bool isDown, std::string_view kind, float x, float y)>;

    explicit MetalStageView(SaverCapableWindow& window, StageViewThread thread = StageViewThread::main);
    ~MetalStageView();
    MetalStageView(const MetalStageView&) = delete;
    MetalStageView& operator=(const MetalStageView&) = delete;

    StageLayer metalLayer;
    // Receives the window's mouse events while allowDirectMouse is true.
    DirectPointer onDirectPointer;
    bool allowDirectMouse = false;

    // Draws into the compositor's background surface in place of the window (which then never shows),
    // or into the window again (null). Main thread, with no frame of the view being drawn.
    void setBackground(platform::WaylandBackgroundSurface* background);
    platform::WaylandBackgroundSurface* background() const { return background_; }
    // Draws each frame into a framebuffer of its own and hands its pixels to `sink` in place of the
    // window (which then never shows), or into the window again (null). Main thread, with no frame of
    // the view being drawn.
    void setFrameSink(StageFrameSink* sink);
    StageFrameSink* frameSink() const { return frameSink_; }

    // The view's size in logical pixels.
    QSizeF bounds() const;

    // Handles one mouse event of the window; false when the window should handle it itself.
    bool handleMouseEvent(const QMouseEvent& event);

    // The pointer position of a point in the view (y grows upward from the bottom edge, 0...1).
    static std::pair<float, float> pointerPosition(const QPointF& local, const QSizeF& bounds);

    // Makes the window's context current (making it when needed); false without a usable context.
    // A context that reports a reset tells the device it was lost.
    bool makeCurrent();

    // Shows a frame (null: black), or the given part of it, with the overlay and swaps. False without
    // a context.
    bool present(const StageTexture& frame, std::span<const StageOverlayQuad> overlay, bool curtain,
                 StageSourceRect source = {});

    // Lets go of the window's context and what it holds (a stopped stage, a lost device).
    void releaseContext();

    // Main thread, before a job for the render thread: makes the context that thread draws with next in
    // `shareContext`'s group for that device generation, unless it has one of that generation already
    // or one is waiting for it. The context is made here and taken by the render thread: Qt makes
    // contexts safely only where it changes the screens.
    void prepareRenderContext(QOpenGLContext* shareContext, std::uint64_t generation);

    // --- The render thread's half
    // Makes the view's context current on the calling render thread: its own of that device generation,
    // or the one prepareRenderContext made for it (a context of an older one is dropped first). False
    // without a context; `reset` tells that the context reports a reset (the device is lost).
    bool makeCurrentOnRenderThread(std::uint64_t generation, bool& reset);
    // With the context current: shows a frame as present does, at `geometry`, and swaps.
    bool draw(const StageTexture& frame, std::span<const StageOverlayQuad> overlay, bool curtain,
              StageSourceRect source, const StageViewGeometry& geometry);
    // The context's GL objects go (when its device is alive) and the context with them.
    void releaseOnRenderThread();
    void doneCurrent();

    StageViewThread thread() const { return thread_; }
    StageViewGeometry geometry() const;

private:
    bool buildBlit(QOpenGLFunctions_4_3_Core* gl);
    void drawQuad(QOpenGLFunctions_4_3_Core* gl, const StageTexture& texture, double x, double y, double w,
                  double h, const StageViewGeometry& geometry, StageSourceRect source = {});
    bool createContext(QOpenGLContext* shareContext, std::uint64_t generation);
    // The render thread takes the context prepared for that generation; false without one.
    bool adoptPreparedContext(std::uint64_t generation);
    // Makes the context current on what the view draws into: the window, or the background surface.
    bool makeTargetCurrent();
    bool swapTarget();
    // With a frame sink: binds the framebuffer of `width` x `height` (made or resized as needed).
    bool bindSinkFramebuffer(QOpenGLFunctions_4_3_Core* gl, int width, int height);
    void releaseGL(bool deviceAlive);

    SaverCapableWindow& window_;
    const StageViewThread thread_;
    platform::WaylandBackgroundSurface* background_ = nullptr;
    StageFrameSink* frameSink_ = nullptr;
    GLuint sinkFramebuffer_ = 0;
    GLuint sinkRenderbuffer_ = 0;
    int sinkWidth_ = 0;
    int sinkHeight_ = 0;
    // Qt's idea of the context's surface while it draws into the background surface or the frame sink.
    std::unique_ptr<QOffscreenSurface> offscreen_;
    // Releases the view's context before the offscreen surface's native surface goes; a child of it.
    QObject* offscreenWatch_ = nullptr;
    std::unique_ptr<QOpenGLContext> context_;
    std::uint64_t contextGeneration_ = 0;
    // A render thread's view: the context made on the main thread for it, until it takes it, and the
    // generation of the one it holds (0: none).
    std::mutex handOverMutex_;
    std::unique_ptr<QOpenGLContext> preparedContext_;
    std::uint64_t preparedGeneration_ = 0;
    std::uint64_t heldGeneration_ = 0;
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLint rectLocation_ = -1;
    GLint sourceLocation_ = -1;
    int lossHandlerId_ = 0;
};
