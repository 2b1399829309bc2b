#include "shared/stage/StageGL.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QPlatformSurfaceEvent>
#include <QSurface>
#include <QThread>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "shared/stage/MetalSharedResources.h"

#ifndef GL_COMPRESSED_RGBA_ASTC_4x4_KHR
#define GL_COMPRESSED_RGBA_ASTC_4x4_KHR 0x93B0
#endif

namespace {

// The functions to delete a shared object with: those of the current context when it is in the
// device context's share group (a stage's window context stays current), else the device context's.
QOpenGLFunctions* deletingFunctions() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    MetalSharedResources* shared = MetalSharedResources::shared();
    if (shared == nullptr) {
        return nullptr;
    }
    if (current != nullptr && QOpenGLContext::areSharing(current, shared->context())) {
        return current->functions();
    }
    return shared->makeCurrent() != nullptr ? shared->context()->functions() : nullptr;
}

} // namespace

namespace {

// The device while objects of that generation are alive in it.
MetalSharedResources* deviceOfGeneration(std::uint64_t generation) {
    if (QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    MetalSharedResources* shared = MetalSharedResources::shared();
    return shared != nullptr && shared->deviceGeneration() == generation && !shared->isDeviceLost() ? shared
                                                                                                    : nullptr;
}

} // namespace

StageTextureObject::~StageTextureObject() {
    if (id == 0) {
        return;
    }
    if (MetalSharedResources* shared = deviceOfGeneration(generation)) {
        if (QOpenGLFunctions* gl = deletingFunctions()) {
            gl->glDeleteTextures(1, &id);
        }
        shared->untrackObject(MetalSharedResources::GLObjectKind::texture, id);
    }
}

StagePipelineObject::~StagePipelineObject() {
    if (MetalSharedResources* shared = deviceOfGeneration(generation)) {
        const auto drop = [shared](GLuint name) {
            if (name == 0) {
                return;
            }
            if (QOpenGLFunctions* gl = deletingFunctions()) {
                gl->glDeleteProgram(name);
            }
            shared->untrackObject(MetalSharedResources::GLObjectKind::program, name);
        };
        drop(program);
        for (const std::unique_ptr<StageTileProgramSet>& set : tileSets_) {
            if (set == nullptr) {
                continue;
            }
            for (int v = 0; v < kTileListPrograms; ++v) {
                // A program that lists share is dropped once, at its first list.
                if (std::find(set->programs, set->programs + v, set->programs[v]) == set->programs + v) {
                    drop(set->programs[v]);
                }
            }
        }
    }
}

const StageTileProgramSet* StagePipelineObject::linkedTileSet(std::uint32_t leftOut) const {
    if (leftOut >= kTileSetKinds || (linkedKinds_.load(std::memory_order_acquire) & (1u << leftOut)) == 0) {
        return nullptr;
    }
    return tileSets_[leftOut].get();
}

const StageTileProgramSet*
StagePipelineObject::tilePrograms(std::uint32_t unusedBlocks, const StageTextureBindings& bindings,
                                  const std::function<bool(const StageTileProgramSet& set)>& usable) const {
    if (!requestTileSet) {
        return nullptr;
    }
    unusedBlocks &= kTileSetKinds - 1;
    for (std::uint32_t kind : {unusedBlocks, unusedBlocks ^ kRainBlock}) {
        const std::uint32_t bit = 1u << kind;
        std::uint32_t requested = requestedKinds_.load(std::memory_order_relaxed);
        while ((requested & bit) == 0 && std::popcount(requested) < kMaxTileSetsPerPipeline) {
            if (requestedKinds_.compare_exchange_weak(requested, requested | bit,
                                                      std::memory_order_relaxed)) {
                requestTileSet(*this, kind, bindings);
                break;
            }
        }
    }
    const std::uint32_t linked = linkedKinds_.load(std::memory_order_acquire);
    const StageTileProgramSet* best = nullptr;
    for (std::uint32_t kind = 0; kind < kTileSetKinds; ++kind) {
        if ((linked & (1u << kind)) != 0 && (kind & ~unusedBlocks) == 0 &&
            (best == nullptr || std::popcount(kind) > std::popcount(best->leftOut)) &&
            (!usable || usable(*tileSets_[kind]))) {
            best = tileSets_[kind].get();
        }
    }
    return best;
}

bool StagePipelineObject::adoptTileSet(std::unique_ptr<StageTileProgramSet>& set) const {
    std::lock_guard lock(adoptMutex_);
    const std::uint32_t kind = set->leftOut;
    if (kind >= kTileSetKinds || tileSets_[kind] != nullptr) {
        return false;
    }
    tileSets_[kind] = std::move(set);
    linkedKinds_.fetch_or(1u << kind, std::memory_order_release);
    return true;
}

namespace stagegl {

QOpenGLFunctions_4_3_Core* current() {
    // Handles let go after the application is gone (exit) leave their objects to the driver.
    if (QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    MetalSharedResources* shared = MetalSharedResources::shared();
    if (shared == nullptr || shared->isDeviceLost()) {
        return nullptr;
    }
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context != nullptr && context != shared->context() &&
        QOpenGLContext::areSharing(context, shared->context())) {
        return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(context);
    }
    return shared->makeCurrent();
}

namespace {

std::shared_ptr<StageTextureObject> newTexture(QOpenGLFunctions_4_3_Core* gl, int width, int height) {
    auto texture = std::make_shared<StageTextureObject>();
    gl->glGenTextures(1, &texture->id);
    MetalSharedResources* shared = MetalSharedResources::shared();
    texture->generation = shared->deviceGeneration();
    shared->trackObject(MetalSharedResources::GLObjectKind::texture, texture->id);
    texture->width = width;
    texture->height = height;
    gl->glBindTexture(GL_TEXTURE_2D, texture->id);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

StageTexture finish(QOpenGLFunctions_4_3_Core* gl, std::shared_ptr<StageTextureObject> texture) {
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    if (gl->glGetError() != GL_NO_ERROR) {
        return nullptr;
    }
    return texture;
}

} // namespace

StageTexture makeRGBA8Texture(int width, int height, const void* pixels, bool mipmapped) {
    QOpenGLFunctions_4_3_Core* gl = current();
    if (gl == nullptr || width < 1 || height < 1) {
        return nullptr;
    }
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    auto texture = newTexture(gl, width, height);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    int levels = 1;
    if (mipmapped && pixels != nullptr) {
        while ((std::max(width, height) >> levels) > 0) {
            ++levels;
        }
    }
    gl->glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, width, height);
    if (pixels != nullptr) {
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    if (levels > 1) {
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl->glGenerateMipmap(GL_TEXTURE_2D);
    }
    return finish(gl, std::move(texture));
}

StageTexture makeASTCTexture(int width, int height, std::span<const std::span<const std::uint8_t>> levels) {
    QOpenGLFunctions_4_3_Core* gl = current();
    if (gl == nullptr || width < 1 || height < 1 || levels.empty()) {
        return nullptr;
    }
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    auto texture = newTexture(gl, width, height);
    texture->compressed = true;
    const auto count = static_cast<GLsizei>(levels.size());
    gl->glTexStorage2D(GL_TEXTURE_2D, count, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, width, height);
    for (GLsizei level = 0; level < count; ++level) {
        gl->glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, std::max(1, width >> level),
                                      std::max(1, height >> level), GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
                                      static_cast<GLsizei>(levels[level].size()), levels[level].data());
    }
    if (count > 1) {
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - 1);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    return finish(gl, std::move(texture));
}

GLuint linkComputeProgram(QOpenGLFunctions_4_3_Core& gl, const char* source) {
    const GLuint shader = gl.glCreateShader(GL_COMPUTE_SHADER);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        gl.glDeleteShader(shader);
        return 0;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    gl.glDetachShader(program, shader);
    gl.glDeleteShader(shader);
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

StageTexture makeOutputTexture(int width, int height) {
    return makeRGBA8Texture(width, height, nullptr);
}

StageTexture makeBGRATexture(int width, int height) {
    QOpenGLFunctions_4_3_Core* gl = current();
    if (gl == nullptr || width < 1 || height < 1) {
        return nullptr;
    }
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    auto texture = newTexture(gl, width, height);
    // An unsized format lets the driver store the bytes as they come.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    return finish(gl, std::move(texture));
}

std::size_t tileBufferBytes(std::size_t used) {
    // Whole 64 KiB steps and 16 bytes more: never a power of two, and always 0 in bits 8 to 15.
    constexpr std::size_t kStep = 65536;
    return (std::max<std::size_t>(used, 1) + kStep - 1) / kStep * kStep + 16;
}

void bindTileTexels(QOpenGLFunctions_4_3_Core& gl, const GLuint (&textures)[2], GLuint buffer) {
    const GLuint units[2] = {kTileWordsUnit, kTileRecordsUnit};
    const GLenum formats[2] = {GL_R32UI, GL_RGBA32UI};
    for (int i = 0; i < 2; ++i) {
        gl.glActiveTexture(GL_TEXTURE0 + units[i]);
        gl.glBindTexture(GL_TEXTURE_BUFFER, buffer != 0 ? textures[i] : 0);
        if (buffer != 0) {
            gl.glTexBuffer(GL_TEXTURE_BUFFER, formats[i], buffer);
        }
        gl.glBindSampler(units[i], 0);
    }
    gl.glActiveTexture(GL_TEXTURE0);
}

bool copyToBGRATexture(QOpenGLFunctions_4_3_Core& gl, const StageTextureObject& source,
                       const StageTextureObject& target, std::vector<std::uint8_t>& scratch) {
    if (source.width != target.width || source.height != target.height || source.compressed) {
        return false;
    }
    scratch.resize(static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 4);
    gl.glBindTexture(GL_TEXTURE_2D, source.id);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, scratch.data());
    gl.glBindTexture(GL_TEXTURE_2D, target.id);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.width, target.height, GL_BGRA, GL_UNSIGNED_BYTE,
                       scratch.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

} // namespace stagegl

namespace {

// Runs an action when its surface object's native surface is about to go.
class NativeSurfaceEndWatch final : public QObject {
public:
    NativeSurfaceEndWatch(QObject& surfaceObject, std::function<void()> action)
        : QObject(&surfaceObject), action_(std::move(action)) {
        surfaceObject.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            action_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

namespace stagegl {

void whenNativeSurfaceGoes(QObject& surfaceObject, std::function<void()> action) {
    new NativeSurfaceEndWatch(surfaceObject, std::move(action));
}

void releaseContextBeforeSurfaceGoes(QObject& surfaceObject, QSurface& surface) {
    whenNativeSurfaceGoes(surfaceObject, [&surface] {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        if (current != nullptr && current->surface() == &surface) {
            current->doneCurrent();
        }
    });
}

bool threadsAvailable() {
    const char* wanted = std::getenv(kStageRenderThreadsVariable);
    const bool switchedOff = wanted != nullptr && std::strcmp(wanted, "0") == 0;
    return !switchedOff && QOpenGLContext::supportsThreadedOpenGL();
}

std::unique_ptr<QOpenGLContext> makeContextForThread(const QSurfaceFormat& format, QOpenGLContext* share) {
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    context->setShareContext(share);
    if (!context->create()) {
        return nullptr;
    }
    context->moveToThread(nullptr);
    return context;
}

bool adoptContext(QOpenGLContext& context) {
    // An object of no thread is the one a thread may pull to itself.
    if (context.thread() == nullptr) {
        context.moveToThread(QThread::currentThread());
    }
    return context.thread() == QThread::currentThread();
}

} // namespace stagegl
