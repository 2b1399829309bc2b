#pragma once

#include <QSizeF>

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "shared/stage/StageGL.h"
#include "shared/stage/StagePacing.h"

class QMouseEvent;
class QOpenGLContext;
class QOpenGLFunctions_4_3_Core;
class QPointF;
class SaverCapableWindow;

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

// The view that fills a stage window: its GL context (in the device's share group), the blit of
// each frame to the window with the overlay on top, and, in screen-saver mode, the pointer events
// for the scene. Main thread only.
class MetalStageView {
public:
    using DirectPointer = std::function<void(bool isDown, std::string_view kind, float x, float y)>;

    explicit MetalStageView(SaverCapableWindow& window);
    ~MetalStageView();
    MetalStageView(const MetalStageView&) = delete;
    MetalStageView& operator=(const MetalStageView&) = delete;

    StageLayer metalLayer;
    // Receives the window's mouse events while allowDirectMouse is true.
    DirectPointer onDirectPointer;
    bool allowDirectMouse = false;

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

private:
    bool buildBlit(QOpenGLFunctions_4_3_Core* gl);
    void drawQuad(QOpenGLFunctions_4_3_Core* gl, const StageTexture& texture, double x, double y, double w,
                  double h, StageSourceRect source = {});

    SaverCapableWindow& window_;
    std::unique_ptr<QOpenGLContext> context_;
    std::uint64_t contextGeneration_ = 0;
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLint rectLocation_ = -1;
    GLint sourceLocation_ = -1;
    int lossHandlerId_ = 0;
};
