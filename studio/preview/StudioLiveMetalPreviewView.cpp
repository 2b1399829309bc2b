/*
 * Shows a live, simulated theme scene inside a Qt Quick item. Property setters store their value
 * and go through applyValues, which loads textures, updates the simulation and starts or stops the
 * timer. Each tick steps the simulation on the GUI thread and leaves one copied frame in
 * pendingFrame_; the render thread takes it in synchronize, runs the scene kernel and the corner
 * kernel on the framebuffer, and sets a fence. updatePaintNode then shows that framebuffer as
 * three bands. Assets load only after the window has swapped a frame, and syncCount_ tells the GUI
 * thread when the render thread has let go of replaced ones.
 */
#include "studio/preview/StudioLiveMetalPreviewView.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/StageGL.h"
#include "shared/stage/StageRenderer.h"
#include "shared/themes/ThemeResources.h"
#include "studio/preview/ThemeCartridgeValue.h"

namespace {

// About 0.028 s; the first frame is drawn before any tick has been timed, so it needs a fixed
// step.
constexpr float kFirstFrameStep = 1.0f / 36.0f;
constexpr int kFadeInMilliseconds = 160;

// Scales each pixel of the four corner squares by how much of it lies inside the rounded rectangle
// (premultiplied alpha); work group z is the corner. Only the corners are dispatched.
constexpr const char* kCornerSource = R"(#version 430
layout(local_size_x = 16, local_size_y = 16) in;
layout(rgba8, binding = 0) uniform image2D picture;
uniform float radius;
void main() {
    ivec2 size = imageSize(picture);
    ivec2 local = ivec2(gl_GlobalInvocationID.xy);
    if (float(local.x) >= ceil(radius) || float(local.y) >= ceil(radius)) {
        return;
    }
    uint corner = gl_WorkGroupID.z;
    ivec2 p = ivec2((corner & 1u) != 0u ? size.x - 1 - local.x : local.x,
                    (corner & 2u) != 0u ? size.y - 1 - local.y : local.y);
    vec2 outside = max(vec2(radius) - (vec2(local) + 0.5), vec2(0.0));
    float coverage = clamp(radius - length(outside) + 0.5, 0.0, 1.0);
    if (coverage < 1.0) {
        imageStore(picture, p, imageLoad(picture, p) * coverage);
    }
}
)";

// One band of the framebuffer's picture, through a texture wrapper of its own (the framebuffer's
// node replaces its texture when the framebuffer is made anew). The inside band's wrapper has no
// alpha channel, so the scene graph draws it as opaque and skips whatever lies under it; the bands
// with rounded corners keep the framebuffer's alpha.
class PictureBandNode final : public QSGSimpleTextureNode {
public:
    explicit PictureBandNode(bool opaque) : opaque_(opaque) {}

    // Shows `band` (item points) of the framebuffer texture `picture`, for an item `itemSize` points
    // large.
    void show(const QSGTexture* picture, QSizeF itemSize, QRectF band, QQuickWindow* window) {
        // The framebuffer's OpenGL name is what gets wrapped; without one the band keeps what it
        // showed before.
        const auto* gl = picture->nativeInterface<QNativeInterface::QSGOpenGLTexture>();
        const GLuint name = gl != nullptr ? gl->nativeTexture() : 0;
        const QSize pixels = picture->textureSize();
        if (name == 0) {
            return;
        }
        // A wrapper is made only when the texture's name or size changes, not on each pass. The
        // size is compared too because OpenGL may hand a deleted texture's name to its successor.
        if (name != name_ || pixels != pixels_) {
            name_ = name;
            pixels_ = pixels;
            // Owning the wrapper makes the node delete the old one when a new one is set. The
            // wrapper does not own the OpenGL texture, which stays with the framebuffer.
            setOwnsTexture(true);
            setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(
                name, window, pixels,
                opaque_ ? QQuickWindow::CreateTextureOptions() : QQuickWindow::TextureHasAlphaChannel));
        }
        // Converts item points to texture pixels: an item 200 points wide with a 400 pixel texture
        // gives sx = 2, so a band 80 points wide reads 160 pixels. The lower bound of 1 avoids
        // dividing by zero for an empty item.
        const double sx = pixels.width() / std::max(itemSize.width(), 1.0);
        const double sy = pixels.height() / std::max(itemSize.height(), 1.0);
        const QRectF source(band.x() * sx, band.y() * sy, band.width() * sx, band.height() * sy);
        // Setting a rectangle marks the node's geometry dirty, so an unchanged layout is left
        // alone.
        if (rect() != band || sourceRect() != source) {
            setRect(band);
            setSourceRect(source);
        }
    }

private:
    bool opaque_;
    GLuint name_ = 0;
    QSize pixels_;
};

// The item's node: the framebuffer's own node, kept out of the drawing (it still renders the
// framebuffer), and the three bands that show its picture: the top corners, the inside and the
// bottom corners (empty while the corners are square).
class PreviewPictureNode final : public QSGNode {
public:
    PreviewPictureNode() {
        hidden_.setOpacity(0);
        for (QSGNode* child : std::initializer_list<QSGNode*>{&hidden_, &top_, &inside_, &bottom_}) {
            // The children are members of this object, so the scene graph must not delete them
            // along with their parent.
            child->setFlag(OwnedByParent, false);
            appendChildNode(child);
        }
    }
    // Deletes the framebuffer's node while hidden_, its parent, still exists.
    ~PreviewPictureNode() override { setFramebuffer(nullptr); }
    QSGNode* framebuffer() const { return framebuffer_; }
    // Takes ownership of `node` and deletes the one held before. Passing the node already held
    // does nothing, which is the normal case on each repaint and keeps the renderer behind it
    // alive.
    void setFramebuffer(QSGNode* node) {
        if (node == framebuffer_) {
            return;
        }
        if (framebuffer_ != nullptr) {
            hidden_.removeChildNode(framebuffer_);
            delete framebuffer_;
        }
        framebuffer_ = node;
        if (node != nullptr) {
            hidden_.appendChildNode(node);
        }
    }
    // Lays the bands out for an item of `points` whose picture has corners of `radiusPoints` (at the
    // bottom too when `bottomToo`), showing the framebuffer's texture `picture`.
    void layOut(const QSGTexture* picture, QSizeF points, double radiusPoints, bool bottomToo,
                QQuickWindow* window) {
        // Works in texture pixels, then turns whole pixel rows back into points. An item of 300 by
        // 200 points with a 600 by 400 texture and a radius of 10.3 gives 20.6 pixels, rounded up
        // to 21 rows, so a band of 10.5 points. The radius is held to half of either side.
        const QSize pixels = picture->textureSize();
        // The kernel rounds the corners in whole pixels of the texture.
        const double radiusPixels =
            std::min({std::max(radiusPoints, 0.0) * pixels.width() / std::max(points.width(), 1.0),
                      pixels.width() / 2.0, pixels.height() / 2.0});
        // Below half a pixel the corner kernel does nothing either, so the whole picture can go to
        // the opaque inside band.
        const double band = radiusPixels < 0.5
                                ? 0.0
                                : std::ceil(radiusPixels) * points.height() / std::max(pixels.height(), 1);
        const double bottomBand = bottomToo ? band : 0.0;
        // Needs setFramebuffer to have been called with a node first, as updatePaintNode does.
        const auto* source = static_cast<QSGSimpleTextureNode*>(framebuffer_);
        // The bands take over the filtering and orientation of the framebuffer's node, so they
        // show the picture as that node would. Comparing first avoids needless dirty marks.
        for (PictureBandNode* node : {&top_, &inside_, &bottom_}) {
            if (node->filtering() != source->filtering()) {
                node->setFiltering(source->filtering());
            }
            if (node->textureCoordinatesTransform() != source->textureCoordinatesTransform()) {
                node->setTextureCoordinatesTransform(source->textureCoordinatesTransform());
            }
        }
        // The bands stack without overlap and their heights add up to the item's: with a height of
        // 200 and bands of 10 they cover 0 to 10, 10 to 190 and 190 to 200.
        top_.show(picture, points, QRectF(0, 0, points.width(), band), window);
        inside_.show(picture, points, QRectF(0, band, points.width(), points.height() - band - bottomBand),
                     window);
        bottom_.show(picture, points, QRectF(0, points.height() - bottomBand, points.width(), bottomBand),
                     window);
    }

private:
    QSGOpacityNode hidden_;
    QSGNode* framebuffer_ = nullptr;
    PictureBandNode top_{false};
    PictureBandNode inside_{true};
    PictureBandNode bottom_{false};
};

// Limits `value` to the range from `low` to `high`. The argument order inside matters: std::min
// returns its first argument when the comparison with a NaN is false.
float clampedFloat(double value, float low, float high) {
    // The upper bound first: a NaN gives the upper bound.
    return std::max(low, std::min(high, static_cast<float>(value)));
}

} // namespace

// The render thread's half: the frame's buffers in the scene graph's context, the fence of the frame
// in flight, and the dispatch into the item's framebuffer.
class StudioLiveMetalPreviewView::FrameRenderer final : public QQuickFramebufferObject::Renderer {
public:
    // OpenGL names mean something only in the context that made them, so they are deleted only
    // while that context is current. Names still 0 are ignored by the delete calls.
    ~FrameRenderer() override {
        if (gl_ != nullptr && QOpenGLContext::currentContext() == context_) {
            if (fence_ != nullptr) {
                gl_->glDeleteSync(fence_);
            }
            gl_->glDeleteBuffers(2, uniformBuffers_);
            gl_->glDeleteBuffers(1, &instanceBuffer_);
            gl_->glDeleteBuffers(1, &tileBuffer_);
            gl_->glDeleteTextures(2, tileTextures_);
            gl_->glDeleteProgram(cornerProgram_);
        }
    }

    // Qt calls this on the render thread while the GUI thread is blocked, which is why the view's
    // fields can be read and changed here without a lock.
    void synchronize(QQuickFramebufferObject* item) override {
        auto* view = static_cast<StudioLiveMetalPreviewView*>(item);
        // Counted on every pass, even when no frame is taken, because renderFrame uses it to
        // decide when retired assets can be freed.
        ++view->syncCount_;
        // Copied before the early return below: after any synchronization the renderer must hold
        // only current handles, or it could bind textures the view has since freed.
        assets_ = view->boundAssets_;
        // While the GPU is busy the frame stays with the view; renderFrame finds it there, asks
        // for another update and does not step the scene.
        if (fenceBusy() || !view->pendingFrame_) {
            return;
        }
        frame_ = std::move(*view->pendingFrame_);
        view->pendingFrame_.reset();
        hasFrame_ = true;
        // A new size makes Qt call createFramebufferObject again before the next render.
        if (frame_.pixelSize != framebufferSize_) {
            framebufferSize_ = frame_.pixelSize;
            invalidateFramebufferObject();
        }
    }

    // The size comes from the frame, not from the item; Qt's `size` serves only until the first
    // frame has arrived. Qt takes ownership of the returned object.
    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        QOpenGLFramebufferObjectFormat format;
        // The picture is written by compute shaders as an image, so no depth or stencil buffer is
        // needed. The RGBA8 format has to match the image format the corner kernel declares and
        // binds.
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setInternalTextureFormat(GL_RGBA8);
        return new QOpenGLFramebufferObject(framebufferSize_.isValid() ? framebufferSize_ : size, format);
    }

    void render() override {
        // With no program or no buffers the frame stays marked as waiting, so a later render can
        // still draw it.
        if (!hasFrame_ || assets_.program == 0 || !ensureBuffers()) {
            return;
        }
        // Cleared before drawing, so one frame is dispatched at most once however often Qt calls
        // render. A frame whose size does not match the framebuffer is dropped.
        hasFrame_ = false;
        QOpenGLFramebufferObject* target = framebufferObject();
        if (target == nullptr || target->size() != frame_.pixelSize) {
            return;
        }
        const StageFrameInput input = frame_.records.input();
        SceneKernelBindings bindings;
        bindings.program = assets_.program;
        std::copy(std::begin(assets_.textures), std::end(assets_.textures), bindings.textures);
        bindings.sampler = assets_.sampler;
        bindings.uniformBuffers[0] = uniformBuffers_[0];
        bindings.uniformBuffers[1] = uniformBuffers_[1];
        bindings.instanceBuffer = instanceBuffer_;
        bindings.tileBuffer = tileBuffer_;
        std::copy(std::begin(tileTextures_), std::end(tileTextures_), bindings.tileTextures);
        bindings.output = target->texture();
        if (MetalSharedResources* resources = MetalSharedResources::shared()) {
            // Each side counts as at least 1, so the ratio never divides by zero.
            const float viewAspect =
                std::max(input.bg.resolutionAndTex.x, 1.0f) / std::max(input.bg.resolutionAndTex.y, 1.0f);
            // When a backdrop texture is returned it takes the place of the theme's first texture;
            // on 0 the original binding stays.
            if (const GLuint backdrop =
                    backdropLevel_.textureFor(*resources, assets_.background, assets_.themeShader, viewAspect,
                                              frame_.pixelSize.width())) {
                bindings.textures[0] = backdrop;
            }
        }
        dispatchSceneKernel(*gl_, input, bindings, frame_.pixelSize.width(), frame_.pixelSize.height(),
                            bins_);
        // Must follow the scene dispatch, since it scales the pixels that dispatch has written.
        roundCorners(target->texture(), frame_.pixelSize, frame_.cornerRadiusPixels,
                     frame_.roundsBottomCorners);
        // A bound sampler object overrides a texture's own filtering and wrapping, so one left on
        // these units would affect what the scene graph draws next.
        for (GLuint unit = 1; unit <= 4; ++unit) {
            gl_->glBindSampler(unit, 0);
        }
        // Set after both dispatches, so it signals only when the rounded picture is done. No
        // earlier fence is lost: synchronize accepts a frame only once fenceBusy has cleared the
        // last one.
        fence_ = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // fenceBusy polls without flushing, so the commands have to be submitted here for the
        // fence to be reached.
        gl_->glFlush();
        // The scene graph expects default OpenGL state after foreign calls.
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    // Limiting the radius to half of each side in whole pixels keeps the corner squares from
    // overlapping, so no pixel is scaled twice.
    void roundCorners(GLuint texture, QSize size, float radius, bool bottomToo) {
        radius =
            std::min({radius, static_cast<float>(size.width() / 2), static_cast<float>(size.height() / 2)});
        if (radius < 0.5f) {
            return;
        }
        // Linked on first use. A failure is remembered, so it is not tried again each frame and
        // the picture keeps its square corners.
        if (cornerProgram_ == 0 && !cornerProgramFailed_) {
            cornerProgram_ = stagegl::linkComputeProgram(*gl_, kCornerSource);
            cornerProgramFailed_ = cornerProgram_ == 0;
            cornerRadiusLocation_ =
                cornerProgram_ != 0 ? gl_->glGetUniformLocation(cornerProgram_, "radius") : -1;
        }
        if (cornerProgram_ == 0) {
            return;
        }
        // Makes the scene kernel's image writes visible to the loads in this shader.
        gl_->glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        gl_->glUseProgram(cornerProgram_);
        gl_->glUniform1f(cornerRadiusLocation_, radius);
        gl_->glBindImageTexture(0, texture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
        // Enough groups of 16 pixels to cover the radius: a radius of 20 gives (20 + 15) / 16 = 2
        // groups, or 32 pixels, and the shader skips those from 20 on.
        const auto groups = static_cast<GLuint>((static_cast<int>(std::ceil(radius)) + 15) / 16);
        // Groups 0 and 1 in z are the left and right corners at row 0, the top; 2 and 3 are the
        // same at the bottom, so a depth of 2 leaves the bottom square.
        gl_->glDispatchCompute(groups, groups, bottomToo ? 4 : 2);
        // The scene graph samples the picture as a texture next, so texture fetches have to see
        // the writes too.
        gl_->glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT);
        gl_->glUseProgram(0);
    }

    // Whether the last dispatch is still on the GPU (polled without waiting).
    bool fenceBusy() {
        if (fence_ == nullptr || gl_ == nullptr) {
            return false;
        }
        // A zero timeout only asks for the state. Any answer other than a timeout, an error
        // included, ends the wait and drops the fence, so a failed query cannot stall the preview
        // for good.
        if (gl_->glClientWaitSync(fence_, 0, 0) == GL_TIMEOUT_EXPIRED) {
            return true;
        }
        gl_->glDeleteSync(fence_);
        fence_ = nullptr;
        return false;
    }

    // Creates the buffers on the first render, when Qt has the scene graph's context current. gl_
    // is set last and marks that they have been made.
    bool ensureBuffers() {
        if (gl_ != nullptr) {
            return true;
        }
        context_ = QOpenGLContext::currentContext();
        // Compute shaders are core from OpenGL 4.3 on; with less, nothing is drawn.
        if (context_ == nullptr || context_->format().version() < qMakePair(4, 3)) {
            return false;
        }
        auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(context_);
        if (gl == nullptr) {
            return false;
        }
        // The instance buffer starts out zeroed, while the uniform buffers get storage without
        // contents. The tile buffer and tile textures receive only names here.
        std::vector<char> zeros(StageRenderer::kInstanceBufferBytes, 0);
        gl->glGenBuffers(2, uniformBuffers_);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffers_[0]);
        gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(BgUniforms), nullptr, GL_STREAM_DRAW);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffers_[1]);
        gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(ParticleUniforms), nullptr, GL_STREAM_DRAW);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
        gl->glGenBuffers(1, &instanceBuffer_);
        gl->glBindBuffer(GL_SHADER_STORAGE_BUFFER, instanceBuffer_);
        gl->glBufferData(GL_SHADER_STORAGE_BUFFER, StageRenderer::kInstanceBufferBytes, zeros.data(),
                         GL_STREAM_DRAW);
        gl->glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        gl->glGenBuffers(1, &tileBuffer_);
        gl->glGenTextures(2, tileTextures_);
        gl_ = gl;
        return uniformBuffers_[0] != 0 && uniformBuffers_[1] != 0 && instanceBuffer_ != 0 &&
               tileBuffer_ != 0 && tileTextures_[1] != 0;
    }

    // The context the objects were made in; the destructor compares it with the current one.
    QOpenGLContext* context_ = nullptr;
    QOpenGLFunctions_4_3_Core* gl_ = nullptr;
    GLuint uniformBuffers_[2] = {0, 0};
    GLuint instanceBuffer_ = 0;
    GLuint tileBuffer_ = 0;
    GLuint tileTextures_[2] = {0, 0};
    GLuint cornerProgram_ = 0;
    GLint cornerRadiusLocation_ = -1;
    bool cornerProgramFailed_ = false;
    StageTileBins bins_;
    StageBackdropLevel backdropLevel_;
    GLsync fence_ = nullptr;
    BoundAssets assets_;
    Frame frame_;
    bool hasFrame_ = false;
    QSize framebufferSize_;
};

StudioLiveMetalPreviewView::StudioLiveMetalPreviewView(QQuickItem* parent) : QQuickFramebufferObject(parent) {
    // The kernel writes row 0 as the top of the picture, which is how the framebuffer's texture is shown.
    setTextureFollowsItemSize(false);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(interactiveHoverEnabled_);
    // Invisible until the first frame fades in.
    setOpacity(0);
    fadeIn_.setTargetObject(this);
    fadeIn_.setPropertyName("opacity");
    fadeIn_.setStartValue(0.0);
    fadeIn_.setEndValue(1.0);
    fadeIn_.setDuration(kFadeInMilliseconds);
    fadeIn_.setEasingCurve(QEasingCurve::OutCubic);
    // Coarse timers may drift by a few percent, which would show as uneven motion at frame
    // intervals.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &StudioLiveMetalPreviewView::onTick);
    clock_.start();
}

StudioLiveMetalPreviewView::~StudioLiveMetalPreviewView() {
    timer_.stop();
}

// Qt calls this on the render thread and owns the renderer it gets back.
QQuickFramebufferObject::Renderer* StudioLiveMetalPreviewView::createRenderer() const {
    return new FrameRenderer();
}

QVariant StudioLiveMetalPreviewView::cartridge() const {
    return cartridge_ ? QVariant::fromValue(*cartridge_) : QVariant();
}

// A value that is not a cartridge clears the current one. applyValues then only updates the run
// state and leaves the simulation and loaded assets as they are.
void StudioLiveMetalPreviewView::setCartridge(const QVariant& value) {
    if (value.canConvert<ThemeCartridge>()) {
        cartridge_ = value.value<ThemeCartridge>();
    } else {
        cartridge_.reset();
    }
    applyValues();
}

void StudioLiveMetalPreviewView::setPresetIdx(int value) {
    presetIdx_ = value;
    applyValues();
}

void StudioLiveMetalPreviewView::setRainEnabled(bool value) {
    rainEnabled_ = value;
    applyValues();
}

void StudioLiveMetalPreviewView::setPetalsEnabled(bool value) {
    petalsEnabled_ = value;
    applyValues();
}

void StudioLiveMetalPreviewView::setRainRippleStrength(double value) {
    rainRippleStrength_ = value;
    applyValues();
}

void StudioLiveMetalPreviewView::setPetalSizeScale(double value) {
    petalSizeScale_ = value;
    applyValues();
}

// The number itself carries no meaning for the scene; applyValues reacts to its change with a gust
// of wind.
void StudioLiveMetalPreviewView::setActionEpoch(int value) {
    actionEpoch_ = value;
    applyValues();
}

void StudioLiveMetalPreviewView::setIsActive(bool value) {
    isActive_ = value;
    applyValues();
}

void StudioLiveMetalPreviewView::setMaxSidePx(double value) {
    maxSidePx_ = value;
    applyValues();
}

// Part of the asset key, so a new limit makes applyValues load the textures again.
void StudioLiveMetalPreviewView::setMaxTexDim(int value) {
    maxTexDim_ = value;
    applyValues();
}

void StudioLiveMetalPreviewView::setFps(double value) {
    fps_ = value;
    if (timer_.isActive()) {
        // Whole milliseconds: 60 frames per second give 17 ms and 36 give 28 ms. Rates below 1
        // count as 1.
        timer_.setInterval(static_cast<int>(std::lround(1000.0 / std::max(fps_, 1.0))));
    }
    applyValues();
}

void StudioLiveMetalPreviewView::setInteractiveHoverEnabled(bool value) {
    if (value != interactiveHoverEnabled_) {
        interactiveHoverEnabled_ = value;
        setAcceptHoverEvents(value);
    }
    applyValues();
}

// Names what the loaded textures depend on, for example "id|image path|def_tex1024" for a
// cartridge without a shader of its own. Changes to other cartridge fields do not reload assets.
std::string StudioLiveMetalPreviewView::cartridgeKey(const ThemeCartridge& cartridge, int maxTexDim) {
    const std::string shader =
        cartridge.customShaderURL ? cartridge.customShaderURL->filename().string() : std::string("def");
    return cartridge.id + "|" + cartridge.bgImageURL.string() + "|" + shader + "_tex" +
           std::to_string(maxTexDim);
}

// Picks pixels per point from the display scale, at most 2, and lowers it to respect the longest
// side. 400 by 300 points at scale 2 with a limit of 600 gives 1.5, so 600 by 450 pixels. The
// floor of 0.5 wins over the limit: 2000 by 1000 points still give 1000 by 500.
QSize StudioLiveMetalPreviewView::drawableSize(QSizeF points, double backingScale, double maxSidePixels) {
    const double b = std::min(backingScale > 0 ? backingScale : 2.0, 2.0);
    const double longer = std::max(points.width(), points.height());
    const double s = std::max(0.5, std::min(maxSidePixels / std::max(longer, 1.0), b));
    // std::lround takes halves away from zero.
    return {static_cast<int>(std::max(2L, std::lround(points.width() * s))),
            static_cast<int>(std::max(2L, std::lround(points.height() * s)))};
}

float StudioLiveMetalPreviewView::frameStep(double sinceLast, double preferredFPS) {
    const double dt = sinceLast > 0 ? sinceLast : 1.0 / std::max(preferredFPS, 24.0);
    return std::clamp(static_cast<float>(dt), 0.008333334f, 0.055555556f);
}

// Brings assets, simulation and timer in line with the stored properties; safe to repeat, since
// each part acts only on a difference or assigns the same value again.
void StudioLiveMetalPreviewView::applyValues() {
    if (!cartridge_) {
        updateRunState();
        return;
    }
    loadAssetsIfNeeded();
    // Configured anew only when the cartridge differs, so changing another property does not
    // disturb the running scene.
    if (simulation_ && !(simulation_->cartridge == *cartridge_)) {
        simulation_->configure(*cartridge_);
    } else if (!simulation_) {
        SceneEnvironment environment;
        if (MetalSharedResources* resources = MetalSharedResources::shared()) {
            environment.isFallbackCustomShader = [resources](const std::filesystem::path& shader) {
                return resources->isFallbackCustomShader(shader);
            };
        }
        simulation_ = std::make_unique<SceneSimulation>(*cartridge_, true, true, std::move(environment));
        simulation_->onAudioEvent = nullptr;
        simulation_->displayInchScale = 1.32f;
        simulation_->koiScreenScale = 1.25f;
    }
    simulation_->presetIndex = std::max(0, presetIdx_);
    simulation_->isRaining = rainEnabled_;
    simulation_->particlesVisible = petalsEnabled_;
    simulation_->rainRippleStrength = clampedFloat(rainRippleStrength_, 0.15f, 2.2f);
    simulation_->petalSizeScale = clampedFloat(petalSizeScale_, 0.35f, 2.2f);
    // A changed epoch triggers one gust: 0 to 1 and 3 to 0 both do. Going from 0 to a negative
    // number is recorded without one.
    if (actionEpoch_ != lastAppliedActionEpoch_) {
        const int previous = lastAppliedActionEpoch_;
        lastAppliedActionEpoch_ = actionEpoch_;
        if (previous != 0 || actionEpoch_ > 0) {
            simulation_->triggerWindGust();
        }
    }
    // Comes last because it may render the first frame at once, which needs the values set above.
    updateRunState();
}

// Needs a cartridge to be set. Does nothing until the window has swapped a frame; the handler for
// that signal calls applyValues again.
void StudioLiveMetalPreviewView::loadAssetsIfNeeded() {
    if (!windowHasShownFrame_) {
        return;
    }
    const std::string key = cartridgeKey(*cartridge_, maxTexDim_);
    // After a failed load gpuAssets_ is empty, so the same key is tried again on the next call.
    if (key == currentCartridgeKey_ && gpuAssets_) {
        return;
    }
    currentCartridgeKey_ = key;
    // Handles the render thread may still bind stay alive until it has synchronized once more.
    if (gpuAssets_) {
        // Stamped with the current count: assets retired at 7 are kept while the count is 7 and
        // freed by renderFrame once it reaches 8.
        retiredAssets_.emplace_back(std::move(*gpuAssets_), syncCount_);
    }
    gpuAssets_.reset();
    // With the program at 0 the renderer draws nothing until new assets are bound, and never picks
    // up the retired handles again.
    boundAssets_ = {};
    MetalSharedResources* resources = MetalSharedResources::shared();
    if (resources == nullptr || resources->isDeviceLost()) {
        return;
    }
    gpuAssets_ = resources->loadThemeAssets(*cartridge_, ThemeResources::resourcesFolder(), maxTexDim_, false,
                                            0, true);
    if (!gpuAssets_) {
        return;
    }
    // The textures were made in the device's context; the render thread's context reads them next.
    if (QOpenGLFunctions_4_3_Core* gl = resources->makeCurrent()) {
        // Waits for the uploads to finish, so the other context does not sample half-written
        // textures.
        gl->glFinish();
    }
    const SceneKernelBindings bindings = themeKernelBindings(*gpuAssets_, *resources);
    boundAssets_.program = bindings.program;
    std::copy(std::begin(bindings.textures), std::end(bindings.textures), boundAssets_.textures);
    boundAssets_.sampler = bindings.sampler;
    boundAssets_.background = gpuAssets_->bgTexture;
    boundAssets_.themeShader = gpuAssets_->isUsingCustomShaderPipeline;
    ++boundAssets_.serial;
}

// The window must also be the active one, so the preview pauses when another window takes the
// focus.
bool StudioLiveMetalPreviewView::windowAllowsRunning() const {
    const QQuickWindow* w = window();
    return w != nullptr && w->isVisible() && w->isExposed() && w->visibility() != QWindow::Minimized &&
           w->isActive();
}

void StudioLiveMetalPreviewView::updateRunState() {
    const bool wasRunning = timer_.isActive();
    if (isActive_ && isVisible() && windowAllowsRunning()) {
        if (!wasRunning) {
            // Zero makes the next tick use the nominal step instead of counting the pause as
            // elapsed time.
            lastFrameTimestamp_ = 0;
            timer_.start(static_cast<int>(std::lround(1000.0 / std::max(fps_, 1.0))));
        }
        // Draws at once instead of waiting one interval. It is tried on each call until a frame
        // has been handed over, since renderFrame returns early while assets are missing.
        if (!hasPresentedFirstFrame_ && width() > 4 && height() > 4) {
            renderFrame(kFirstFrameStep);
        }
    } else {
        timer_.stop();
    }
    if (wasRunning != timer_.isActive()) {
        Q_EMIT runningChanged();
    }
}

// Moves the signal connections to the new window. With a null window the final updateRunState
// stops the timer.
void StudioLiveMetalPreviewView::watchWindow(QQuickWindow* w) {
    for (QMetaObject::Connection& connection : windowConnections_) {
        disconnect(connection);
    }
    watchedWindow_ = w;
    // A new window has to show a frame of its own before assets are loaded for it.
    windowHasShownFrame_ = false;
    if (w != nullptr) {
        // Swapped on the render thread; handled on the GUI thread after the frame.
        windowConnections_[3] = connect(
            w, &QQuickWindow::frameSwapped, this,
            [this] {
                // Only the first swap matters, so the connection removes itself.
                disconnect(windowConnections_[3]);
                windowHasShownFrame_ = true;
                applyValues();
            },
            Qt::QueuedConnection);
        windowConnections_[0] = connect(w, &QWindow::activeChanged, this, [this] { updateRunState(); });
        windowConnections_[1] = connect(w, &QWindow::visibilityChanged, this, [this] { updateRunState(); });
        windowConnections_[2] = connect(w, &QQuickWindow::afterAnimating, this, [this] {
            // Exposure has no signal of its own; a window that starts drawing has been exposed.
            if (!timer_.isActive() && isActive_ && isVisible() && windowAllowsRunning()) {
                updateRunState();
            }
        });
    }
    updateRunState();
}

// Qt calls this on the render thread with the GUI thread blocked. `node` is the wrapper returned
// last time, so the base class must be given the framebuffer node inside it, not the wrapper.
QSGNode* StudioLiveMetalPreviewView::updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) {
    auto* picture = static_cast<PreviewPictureNode*>(node);
    QSGNode* framebuffer =
        QQuickFramebufferObject::updatePaintNode(picture != nullptr ? picture->framebuffer() : nullptr, data);
    if (framebuffer == nullptr) {
        return picture;
    }
    if (picture == nullptr) {
        picture = new PreviewPictureNode;
    }
    picture->setFramebuffer(framebuffer);
    // The node may not have a texture yet; the bands are then laid out on a later pass.
    if (QSGTexture* texture = static_cast<QSGSimpleTextureNode*>(framebuffer)->texture()) {
        picture->layOut(texture, size(), cornerRadius_, roundsBottomCorners_, window());
    }
    return picture;
}

void StudioLiveMetalPreviewView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickFramebufferObject::itemChange(change, value);
    if (change == ItemSceneChange) {
        watchWindow(value.window);
    } else if (change == ItemVisibleHasChanged) {
        updateRunState();
    }
}

void StudioLiveMetalPreviewView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickFramebufferObject::geometryChange(newGeometry, oldGeometry);
    // Growing past 4 points may make the first frame possible.
    updateRunState();
}

void StudioLiveMetalPreviewView::onTick() {
    // Checked again on each tick because losing exposure sends no signal of its own.
    if (!isActive_ || !isVisible() || !windowAllowsRunning()) {
        updateRunState();
        return;
    }
    const double t = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    // The timestamp moves on even when renderFrame drops the frame, so time lost that way is not
    // made up later.
    const float dt = frameStep(lastFrameTimestamp_ > 0 ? t - lastFrameTimestamp_ : 0, fps_);
    lastFrameTimestamp_ = t;
    renderFrame(dt);
}

void StudioLiveMetalPreviewView::renderFrame(float dt) {
    // Retired assets the render thread has moved past go now, on this thread.
    std::erase_if(retiredAssets_, [this](const auto& entry) { return entry.second < syncCount_; });
    if (width() <= 4 || height() <= 4 || MetalSharedResources::shared() == nullptr || !gpuAssets_ ||
        !simulation_ || boundAssets_.program == 0) {
        return;
    }
    if (pendingFrame_) {
        // The last frame has not been taken yet (the previous one is still on the GPU): this one is
        // dropped without stepping the scene; the render thread gets another chance to take it.
        update();
        return;
    }
    const StageFrameInput input =
        stepSceneForKernel(*simulation_, gpuAssets_->isUsingCustomShaderPipeline, dt,
                           static_cast<float>(width()), static_cast<float>(height()));
    Frame frame;
    // Copied because the render thread reads the records later, when the simulation may already
    // have moved on.
    frame.records = StageFrameRecords::copyOf(input);
    const QQuickWindow* w = window();
    frame.pixelSize =
        drawableSize(size(), w != nullptr ? w->effectiveDevicePixelRatio() : 2.0, std::max(maxSidePx_, 1.0));
    // Points to pixels along the width: a radius of 12 on an item 300 points wide with 600 pixels
    // gives 24.
    frame.cornerRadiusPixels =
        static_cast<float>(std::max(cornerRadius_, 0.0) * frame.pixelSize.width() / std::max(width(), 1.0));
    frame.roundsBottomCorners = roundsBottomCorners_;
    pendingFrame_ = std::move(frame);
    // Counts frames handed over, not frames the GPU has finished.
    ++framesRendered_;
    update();
    if (!hasPresentedFirstFrame_) {
        presentFirstFrame();
    }
    Q_EMIT framesRenderedChanged();
}

void StudioLiveMetalPreviewView::presentFirstFrame() {
    hasPresentedFirstFrame_ = true;
    fadeIn_.start();
}

void StudioLiveMetalPreviewView::hoverMoveEvent(QHoverEvent* event) {
    // Ignoring the event lets items underneath receive the hover as well.
    event->ignore();
    if (!interactiveHoverEnabled_ || !isActive_ || !simulation_ || width() <= 4 || height() <= 4) {
        return;
    }
    const QPointF p = event->position();
    if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height()) {
        return;
    }
    const float nx = std::clamp(static_cast<float>(p.x() / width()), 0.0f, 1.0f);
    // The scene's vertical axis points up, the item's down: at (75, 50) in an item of 300 by 200
    // the pointer becomes (0.25, 0.75).
    const float ny = std::clamp(1.0f - static_cast<float>(p.y() / height()), 0.0f, 1.0f);
    simulation_->handlePointer(false, "move", nx, ny, static_cast<float>(width()),
                               static_cast<float>(height()));
}

// Unlike a move, a leave is passed on while the preview is inactive too, so the simulation still
// learns that the pointer has gone.
void StudioLiveMetalPreviewView::hoverLeaveEvent(QHoverEvent* event) {
    event->ignore();
    if (!interactiveHoverEnabled_ || !simulation_ || width() <= 4 || height() <= 4) {
        return;
    }
    simulation_->handlePointer(false, "leave", 0.5f, 0.5f, static_cast<float>(width()),
                               static_cast<float>(height()));
}
