#include "shared/stage/MetalStageView.h"

#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QPlatformSurfaceEvent>

#include <algorithm>
#include <vector>

#include "platform/WaylandStageShell.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/SaverCapableWindow.h"
#include "shared/stage/StageFrameSink.h"

namespace {

// A textured quad: rect is (left, bottom, right, top) in clip space; row 0 of every texture is the
// top of its picture.
constexpr const char* kBlitVertex = R"(#version 430 core
uniform vec4 rect;
uniform vec4 source;
out vec2 uv;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = mix(source.xy, source.zw, vec2(corner.x, 1.0 - corner.y));
    gl_Position = vec4(mix(rect.xy, rect.zw, corner), 0.0, 1.0);
}
)";

constexpr const char* kBlitFragment = R"(#version 430 core
layout(binding = 0) uniform sampler2D picture;
in vec2 uv;
out vec4 color;
void main() {
    color = texture(picture, uv);
}
)";

GLuint compile(QOpenGLFunctions_4_3_Core* gl, GLenum type, const char* source) {
    const GLuint shader = gl->glCreateShader(type);
    gl->glShaderSource(shader, 1, &source, nullptr);
    gl->glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        gl->glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Tells the window's hook when the offscreen surface's native surface goes: Qt destroys and makes it
// again on another screen when its screen goes, while a render thread may still make the view's
// context current on it.
class OffscreenEndWatch final : public QObject {
public:
    OffscreenEndWatch(QOffscreenSurface& offscreen, SaverCapableWindow& window)
        : QObject(&offscreen), window_(window) {
        offscreen.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface && window_.beforeSurfaceGoes &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            window_.beforeSurfaceGoes();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    SaverCapableWindow& window_;
};

} // namespace

MetalStageView::MetalStageView(SaverCapableWindow& window, StageViewThread thread)
    : window_(window), thread_(thread) {
    window_.onMouseEvent = [this](const QMouseEvent& event) { return handleMouseEvent(event); };
    // A render thread's view lets go of its context on that thread when it next draws.
    MetalSharedResources* shared = MetalSharedResources::shared();
    if (shared != nullptr && thread_ == StageViewThread::main) {
        lossHandlerId_ = shared->addDeviceLossHandler([this] { releaseContext(); });
    }
}

MetalStageView::~MetalStageView() {
    // The offscreen surface goes with the view, after the release below: its hook has nothing to do.
    delete offscreenWatch_;
    window_.onMouseEvent = nullptr;
    releaseContext();
    if (MetalSharedResources* shared = MetalSharedResources::shared();
        shared != nullptr && lossHandlerId_ != 0) {
        shared->removeDeviceLossHandler(lossHandlerId_);
    }
}

void MetalStageView::setBackground(platform::WaylandBackgroundSurface* background) {
    if (background == background_) {
        return;
    }
    if (background_ != nullptr) {
        background_->releaseEGL();
    }
    background_ = background;
    if (background_ != nullptr && offscreen_ == nullptr) {
        offscreen_ = std::make_unique<QOffscreenSurface>(window_.screen());
        offscreen_->setFormat(window_.requestedFormat());
        offscreenWatch_ = new OffscreenEndWatch(*offscreen_, window_);
        stagegl::releaseContextBeforeSurfaceGoes(*offscreen_, *offscreen_);
        offscreen_->create();
    }
}

void MetalStageView::setFrameSink(StageFrameSink* sink) {
    frameSink_ = sink;
    if (frameSink_ != nullptr && offscreen_ == nullptr) {
        offscreen_ = std::make_unique<QOffscreenSurface>(window_.screen());
        offscreen_->setFormat(window_.requestedFormat());
        offscreenWatch_ = new OffscreenEndWatch(*offscreen_, window_);
        stagegl::releaseContextBeforeSurfaceGoes(*offscreen_, *offscreen_);
        offscreen_->create();
    }
}

bool MetalStageView::bindSinkFramebuffer(QOpenGLFunctions_4_3_Core* gl, int width, int height) {
    if (sinkFramebuffer_ == 0) {
        gl->glGenFramebuffers(1, &sinkFramebuffer_);
        gl->glGenRenderbuffers(1, &sinkRenderbuffer_);
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, sinkFramebuffer_);
    if (width != sinkWidth_ || height != sinkHeight_) {
        gl->glBindRenderbuffer(GL_RENDERBUFFER, sinkRenderbuffer_);
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      sinkRenderbuffer_);
        sinkWidth_ = width;
        sinkHeight_ = height;
    }
    return gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

QSizeF MetalStageView::bounds() const {
    if (background_ != nullptr && background_->configured()) {
        return QSizeF(background_->width(), background_->height());
    }
    return QSizeF(window_.width(), window_.height());
}

StageViewGeometry MetalStageView::geometry() const {
    if (background_ != nullptr && background_->configured()) {
        return {static_cast<double>(background_->width()), static_cast<double>(background_->height()),
                static_cast<double>(background_->scale())};
    }
    return {static_cast<double>(window_.width()), static_cast<double>(window_.height()),
            window_.devicePixelRatio()};
}

bool MetalStageView::makeTargetCurrent() {
    if (frameSink_ != nullptr) {
        return context_->makeCurrent(offscreen_.get());
    }
    if (background_ == nullptr) {
        return context_->makeCurrent(&window_);
    }
    if (!context_->makeCurrent(offscreen_.get())) {
        return false;
    }
    auto* egl = context_->nativeInterface<QNativeInterface::QEGLContext>();
    return egl != nullptr && background_->makeCurrent(egl->display(), egl->nativeContext(), egl->config());
}

bool MetalStageView::swapTarget() {
    if (background_ == nullptr) {
        context_->swapBuffers(&window_);
        return true;
    }
    return background_->swapBuffers();
}

std::pair<float, float> MetalStageView::pointerPosition(const QPointF& local, const QSizeF& bounds) {
    const double w = std::max(bounds.width(), 1.0);
    const double h = std::max(bounds.height(), 1.0);
    const double x = std::clamp(local.x() / w, 0.0, 1.0);
    const double y = std::clamp((h - local.y()) / h, 0.0, 1.0);
    return {static_cast<float>(x), static_cast<float>(y)};
}

bool MetalStageView::handleMouseEvent(const QMouseEvent& event) {
    if (!allowDirectMouse) {
        return false;
    }
    bool isDown = false;
    std::string_view kind;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (event.button() == Qt::LeftButton) {
            isDown = true;
            kind = "down";
        } else if (event.button() == Qt::RightButton) {
            kind = "rightDown";
        } else {
            return false;
        }
        break;
    case QEvent::MouseMove:
        if (event.buttons() & Qt::RightButton) {
            return false; // a right-button drag is not the stage's
        }
        isDown = (event.buttons() & Qt::LeftButton) != 0;
        kind = "move";
        break;
    case QEvent::MouseButtonRelease:
        if (event.button() != Qt::LeftButton) {
            return false;
        }
        kind = "up";
        break;
    default:
        return false;
    }
    if (onDirectPointer) {
        const auto [x, y] = pointerPosition(event.position(), bounds());
        onDirectPointer(isDown, kind, x, y);
    }
    return true;
}

bool MetalStageView::createContext(QOpenGLContext* shareContext, std::uint64_t generation) {
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(window_.requestedFormat());
    context->setShareContext(shareContext);
    if (!context->create()) {
        return false;
    }
    context_ = std::move(context);
    contextGeneration_ = generation;
    return true;
}

bool MetalStageView::makeCurrent() {
    MetalSharedResources* shared = MetalSharedResources::shared();
    if (shared == nullptr || !shared->ensureDevice() ||
        (background_ == nullptr && frameSink_ == nullptr && window_.handle() == nullptr)) {
        return false;
    }
    if (context_ != nullptr && contextGeneration_ != shared->deviceGeneration()) {
        releaseContext();
    }
    if (context_ == nullptr && !createContext(shared->context(), shared->deviceGeneration())) {
        return false;
    }
    if (!makeTargetCurrent()) {
        if (!context_->isValid()) {
            shared->reportDeviceLoss();
            releaseContext();
        }
        return false;
    }
    if (MetalSharedResources::contextWasReset(*context_)) {
        shared->reportDeviceLoss();
        releaseContext();
        return false;
    }
    return true;
}

void MetalStageView::prepareRenderContext(QOpenGLContext* shareContext, std::uint64_t generation) {
    if (shareContext == nullptr) {
        return;
    }
    {
        std::lock_guard lock(handOverMutex_);
        if (heldGeneration_ == generation ||
            (preparedContext_ != nullptr && preparedGeneration_ == generation)) {
            return;
        }
    }
    std::unique_ptr<QOpenGLContext> context =
        stagegl::makeContextForThread(window_.requestedFormat(), shareContext);
    if (context == nullptr) {
        return;
    }
    // One of an older generation, never taken, goes here on the main thread.
    std::lock_guard lock(handOverMutex_);
    std::swap(preparedContext_, context);
    preparedGeneration_ = generation;
}

bool MetalStageView::adoptPreparedContext(std::uint64_t generation) {
    std::unique_ptr<QOpenGLContext> context;
    {
        std::lock_guard lock(handOverMutex_);
        if (preparedContext_ == nullptr || preparedGeneration_ != generation) {
            return false;
        }
        context = std::move(preparedContext_);
        heldGeneration_ = generation;
    }
    if (!stagegl::adoptContext(*context)) {
        std::lock_guard lock(handOverMutex_);
        heldGeneration_ = 0;
        return false;
    }
    context_ = std::move(context);
    contextGeneration_ = generation;
    return true;
}

bool MetalStageView::makeCurrentOnRenderThread(std::uint64_t generation, bool& reset) {
    reset = false;
    if (context_ != nullptr && contextGeneration_ != generation) {
        // The old device is gone with its objects: nothing of it is deleted by name.
        releaseGL(false);
    }
    if (context_ == nullptr && !adoptPreparedContext(generation)) {
        return false;
    }
    if (!makeTargetCurrent()) {
        reset = !context_->isValid();
        return false;
    }
    if (MetalSharedResources::contextWasReset(*context_)) {
        context_->doneCurrent();
        reset = true;
        return false;
    }
    return true;
}

void MetalStageView::doneCurrent() {
    if (context_ != nullptr) {
        context_->doneCurrent();
    }
}

bool MetalStageView::buildBlit(QOpenGLFunctions_4_3_Core* gl) {
    if (program_ != 0) {
        return true;
    }
    const GLuint vertex = compile(gl, GL_VERTEX_SHADER, kBlitVertex);
    const GLuint fragment = compile(gl, GL_FRAGMENT_SHADER, kBlitFragment);
    if (vertex == 0 || fragment == 0) {
        gl->glDeleteShader(vertex);
        gl->glDeleteShader(fragment);
        return false;
    }
    const GLuint program = gl->glCreateProgram();
    gl->glAttachShader(program, vertex);
    gl->glAttachShader(program, fragment);
    gl->glLinkProgram(program);
    gl->glDeleteShader(vertex);
    gl->glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        gl->glDeleteProgram(program);
        return false;
    }
    program_ = program;
    if (MetalSharedResources* shared = MetalSharedResources::shared()) {
        shared->trackObject(MetalSharedResources::GLObjectKind::program, program_);
    }
    rectLocation_ = gl->glGetUniformLocation(program_, "rect");
    sourceLocation_ = gl->glGetUniformLocation(program_, "source");
    gl->glGenVertexArrays(1, &vertexArray_);
    return true;
}

void MetalStageView::drawQuad(QOpenGLFunctions_4_3_Core* gl, const StageTexture& texture, double x, double y,
                              double w, double h, const StageViewGeometry& geometry, StageSourceRect source) {
    const double width = std::max(geometry.width, 1.0);
    const double height = std::max(geometry.height, 1.0);
    const auto left = static_cast<GLfloat>(x / width * 2 - 1);
    const auto right = static_cast<GLfloat>((x + w) / width * 2 - 1);
    const auto top = static_cast<GLfloat>(1 - y / height * 2);
    const auto bottom = static_cast<GLfloat>(1 - (y + h) / height * 2);
    gl->glUniform4f(rectLocation_, left, bottom, right, top);
    gl->glUniform4f(sourceLocation_, source.u0, source.v0, source.u1, source.v1);
    gl->glBindTexture(GL_TEXTURE_2D, texture->id);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool MetalStageView::present(const StageTexture& frame, std::span<const StageOverlayQuad> overlay,
                             bool curtain, StageSourceRect source) {
    if (!makeCurrent() || !draw(frame, overlay, curtain, source, geometry())) {
        return false;
    }
    metalLayer.hasContents = true;
    return true;
}

bool MetalStageView::draw(const StageTexture& frame, std::span<const StageOverlayQuad> overlay, bool curtain,
                          StageSourceRect source, const StageViewGeometry& geometry) {
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(context_.get());
    if (gl == nullptr || !buildBlit(gl)) {
        return false;
    }
    const double dpr = geometry.devicePixelRatio;
    const int width = std::max(1, static_cast<int>(std::lround(geometry.width * dpr)));
    const int height = std::max(1, static_cast<int>(std::lround(geometry.height * dpr)));
    if (frameSink_ != nullptr) {
        if (!bindSinkFramebuffer(gl, width, height)) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
    } else {
        gl->glBindFramebuffer(GL_FRAMEBUFFER,
                              background_ != nullptr ? 0 : context_->defaultFramebufferObject());
    }
    gl->glViewport(0, 0, width, height);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glUseProgram(program_);
    gl->glBindVertexArray(vertexArray_);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindSampler(0, 0);
    if (curtain || frame == nullptr) {
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    } else {
        drawQuad(gl, frame, 0, 0, geometry.width, geometry.height, geometry, source);
    }
    if (!curtain && !overlay.empty()) {
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (const StageOverlayQuad& quad : overlay) {
            if (quad.texture != nullptr) {
                drawQuad(gl, quad.texture, quad.x, quad.y, quad.width, quad.height, geometry);
            }
        }
        gl->glDisable(GL_BLEND);
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glBindVertexArray(0);
    gl->glUseProgram(0);
    if (frameSink_ != nullptr) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                         4);
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        frameSink_->deliver(std::move(pixels), width, height);
        return true;
    }
    return swapTarget();
}

void MetalStageView::releaseContext() {
    MetalSharedResources* shared = MetalSharedResources::shared();
    releaseGL(shared != nullptr && !shared->isDeviceLost() &&
              contextGeneration_ == shared->deviceGeneration());
    metalLayer.hasContents = false;
}

void MetalStageView::releaseOnRenderThread() {
    MetalSharedResources* shared = MetalSharedResources::shared();
    releaseGL(shared != nullptr && !shared->isDeviceLost() &&
              contextGeneration_ == shared->deviceGeneration());
}

void MetalStageView::releaseGL(bool deviceAlive) {
    if (context_ == nullptr) {
        return;
    }
    MetalSharedResources* shared = MetalSharedResources::shared();
    const auto makeCurrentForRelease = [this] {
        return background_ != nullptr || frameSink_ != nullptr
                   ? context_->makeCurrent(offscreen_.get())
                   : window_.handle() != nullptr && context_->makeCurrent(&window_);
    };
    if (deviceAlive && shared != nullptr && makeCurrentForRelease()) {
        if (auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(context_.get())) {
            gl->glDeleteFramebuffers(1, &sinkFramebuffer_);
            gl->glDeleteRenderbuffers(1, &sinkRenderbuffer_);
            gl->glDeleteProgram(program_);
            gl->glDeleteVertexArrays(1, &vertexArray_);
            shared->untrackObject(MetalSharedResources::GLObjectKind::program, program_);
        }
        context_->doneCurrent();
    }
    program_ = 0;
    vertexArray_ = 0;
    sinkFramebuffer_ = 0;
    sinkRenderbuffer_ = 0;
    sinkWidth_ = 0;
    sinkHeight_ = 0;
    rectLocation_ = -1;
    sourceLocation_ = -1;
    context_.reset();
    std::lock_guard lock(handOverMutex_);
    heldGeneration_ = 0;
}
