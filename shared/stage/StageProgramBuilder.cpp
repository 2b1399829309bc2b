#include "shared/stage/StageProgramBuilder.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QTimer>

#include <pthread.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "shared/scene/BgUniforms.h"
#include "shared/scene/KoiInstanceGPU.h"
#include "shared/scene/ParticleInstanceGPU.h"
#include "shared/scene/ParticleUniforms.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/SceneKernelSource.h"
#include "shared/stage/StageGL.h"
#include "shared/stage/StageRenderer.h"

namespace {

// The tile the trial dispatch draws: tile (0, 0) with nothing on it, listed after its four words and
// followed by no tile for the rest of the work group.
constexpr std::uint32_t kTrialTileBins[8] = {0, 0, 0, 0, 0, kNoTile, kNoTile, kNoTile};
constexpr GLuint kTrialListBase = 4;

} // namespace

StageProgramBuilder::StageProgramBuilder(MetalSharedResources& resources)
    : resources_(resources), threaded_(stagegl::threadsAvailable()) {
    context_.onContextWanted = [this] {
        { std::lock_guard lock(mutex_); }
        idle_.notify_all();
    };
}

StageProgramBuilder::~StageProgramBuilder() {
    stop();
}

std::string StageProgramBuilder::variantSource(const std::string& source, int v, std::uint32_t leftOut) {
    const std::size_t lineEnd = source.find('\n');
    if (lineEnd == std::string::npos) {
        return source;
    }
    std::string defines = "#define NIMBREL_TILE_LIST\n";
    const int reach = v % kTileReaches;
    defines += reach >= 1 ? "#define NIMBREL_LEAN_TILE\n" : "";
    defines += reach >= 2 ? "#define NIMBREL_FISHLESS_TILE\n" : "";
    defines += reach == 3 ? "#define NIMBREL_BARE_TILE\n" : "";
    const int region = v / kTileReaches;
    defines += region == 1 || region == 3 ? "#define NIMBREL_SKY_TILE\n"
               : region != 0              ? "#define NIMBREL_WATER_TILE\n"
                                          : "";
    // Without the mist or the moon, the lists apart from where those reach draw with the same code.
    const bool clear = region == 3 || region == 4 || region == 6;
    defines += clear && (leftOut & kMistBlock) == 0 ? "#define NIMBREL_CLEAR_TILE\n" : "";
    defines += region >= 5 && (leftOut & kMoonBlock) == 0 ? "#define NIMBREL_DARK_TILE\n" : "";
    defines += (leftOut & kRainBlock) != 0 ? "#define NIMBREL_NO_RAIN\n" : "";
    defines += (leftOut & kMoonBlock) != 0 ? "#define NIMBREL_NO_MOON\n" : "";
    defines += (leftOut & kMistBlock) != 0 ? "#define NIMBREL_NO_MIST\n" : "";
    defines += (leftOut & kTrailBlock) != 0 ? "#define NIMBREL_NO_TRAIL\n" : "";
    defines += (leftOut & kPulseBlock) != 0 ? "#define NIMBREL_NO_PULSE\n" : "";
    std::string variant = source;
    variant.insert(lineEnd + 1, defines);
    return variant;
}

void StageProgramBuilder::setShareContext(QOpenGLContext* share, std::uint64_t generation) {
    context_.setShareContext(share, generation, threaded_);
}

void StageProgramBuilder::request(const StagePipelineObject& pipeline, std::uint32_t leftOut,
                                  const StageTextureBindings& bindings) {
    // The thread asks the main thread for its context (not made here: this may be a frame's encode).
    std::lock_guard lock(mutex_);
    queue_.push_back(Job{pipeline.weak_from_this(), leftOut, pipeline.generation, bindings});
    if (threaded_ && !running_) {
        startThreadLocked();
    } else if (!threaded_ && !mainThreadPassQueued_) {
        mainThreadPassQueued_ = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { serveOnMainThread(); });
    }
}

void StageProgramBuilder::waitIdle() {
    if (!threaded_) {
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    return;
                }
            }
            serveOnMainThread();
        }
    }
    std::unique_lock lock(mutex_);
    // A thread of lowered priority hands what is left over at its next program and ends: under load
    // it would get little of the processors while this waits for it. Its successor keeps the
    // waiter's priority.
    waiting_ = true;
    context_.waitServing(lock, idle_, [this] { return !running_; });
    while (!queue_.empty() && !stopping_) {
        startThreadLocked();
        context_.waitServing(lock, idle_, [this] { return !running_; });
    }
    waiting_ = false;
}

void StageProgramBuilder::startThreadLocked() {
    running_ = true;
    std::thread([this] { run(); }).detach();
}

bool StageProgramBuilder::handsOverLocked() const {
    return lowered_ && waiting_;
}

bool StageProgramBuilder::switchedOff() {
    const char* wanted = std::getenv(kSwitchVariable);
    return wanted != nullptr && std::strcmp(wanted, "0") == 0;
}

void StageProgramBuilder::stop() {
    std::unique_lock lock(mutex_);
    queue_.clear();
    context_.forgetShareContext();
    if (!threaded_) {
        entryShader_ = 0;
        trialBuffers_[0] = 0;
        trialOutput_.reset();
        return;
    }
    stopping_ = true;
    context_.waitServing(lock, idle_, [this] { return !running_; });
    stopping_ = false;
}

void StageProgramBuilder::run() {
    ::pthread_setname_np(::pthread_self(), kThreadName);
    std::unique_lock lock(mutex_);
    // Frames first: the links take what the stages leave, unless someone waits for them (a lowered
    // priority can't be raised again without privileges).
    if (!waiting_) {
        lowered_ = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10) == 0;
    }
    do {
        while (!queue_.empty() && !stopping_ && !handsOverLocked()) {
            const Job job = queue_.front();
            queue_.pop_front();
            lock.unlock();
            build(job);
            lock.lock();
        }
        // Idle: the thread ends, and its context with it, until the next request; one that came while
        // the context went is served first (the request saw this thread running).
        lock.unlock();
        releaseContext();
        // The context took the compiler's working memory with it, freed only now: give it back.
        ::malloc_trim(0);
        lock.lock();
    } while (!queue_.empty() && !stopping_ && !handsOverLocked());
    running_ = false;
    lowered_ = false;
    idle_.notify_all();
}

void StageProgramBuilder::serveOnMainThread() {
    std::optional<Job> job;
    {
        std::lock_guard lock(mutex_);
        mainThreadPassQueued_ = false;
        if (queue_.empty()) {
            return;
        }
        job = queue_.front();
        queue_.pop_front();
        if (!queue_.empty()) {
            mainThreadPassQueued_ = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [this] { serveOnMainThread(); });
        }
    }
    build(*job);
}

bool StageProgramBuilder::makeCurrent() {
    if (!threaded_) {
        return resources_.makeCurrent() != nullptr;
    }
    return context_.makeCurrent([this] {
        entryShader_ = 0;
        trialBuffers_[0] = 0;
        trialOutput_.reset();
    });
}

void StageProgramBuilder::doneCurrent() {
    if (!threaded_) {
        return;
    }
    context_.doneCurrent();
}

void StageProgramBuilder::releaseContext() {
    if (context_.context() == nullptr) {
        return;
    }
    if (context_.contextGeneration() == resources_.deviceGeneration() && !resources_.isDeviceLost() &&
        makeCurrent()) {
        QOpenGLFunctions_4_3_Core* gl =
            QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(context_.context());
        if (gl != nullptr) {
            gl->glDeleteShader(entryShader_);
            if (trialBuffers_[0] != 0) {
                gl->glDeleteBuffers(6, trialBuffers_);
                gl->glDeleteTextures(2, trialTexels_);
            }
        }
        trialOutput_.reset();
        doneCurrent();
    }
    entryShader_ = 0;
    trialBuffers_[0] = 0;
    trialOutput_.reset();
    context_.releaseContext();
}

GLuint StageProgramBuilder::linkVariant(QOpenGLFunctions_4_3_Core& gl, const std::string& source,
                                        std::string& error) {
    if (entryShader_ == 0) {
        entryShader_ =
            MetalSharedResources::compileComputeShader(gl, std::string(SceneKernelSource::entry()), error);
        if (entryShader_ == 0) {
            return 0;
        }
    }
    const GLuint scene = MetalSharedResources::compileComputeShader(gl, source, error);
    if (scene == 0) {
        return 0;
    }
    const GLuint program = MetalSharedResources::linkSceneProgram(gl, scene, entryShader_, error);
    gl.glDeleteShader(scene);
    return program;
}

namespace {

// Whether the context had errors recorded; they are cleared.
bool clearErrors(QOpenGLFunctions_4_3_Core& gl) {
    bool any = false;
    // A lost context may answer with an error each time: the count is bounded.
    for (int i = 0; i < 8 && gl.glGetError() != GL_NO_ERROR; ++i) {
        any = true;
    }
    return any;
}

} // namespace

// Draws one empty tile with the program and waits. With the textures and the sampler the frames bind
// (those still alive), and an output of their kind, the driver also builds the code the frames run.
bool StageProgramBuilder::trialTile(QOpenGLFunctions_4_3_Core& gl, GLuint program, GLint baseLocation,
                                    const StageTextureBindings& bindings) {
    if (trialBuffers_[0] == 0) {
        BgUniforms bg{};
        bg.resolutionAndTex = {16, 16, 1, 1};
        bg.timeAndFlags = {1, 1, 0.5f, 0.5f};
        ParticleUniforms particles{};
        particles.resAndTime = {16, 16, 1, 0};
        const std::vector<char> zeros(128 * sizeof(ParticleInstanceGPU), 0);
        gl.glGenBuffers(6, trialBuffers_);
        gl.glGenTextures(2, trialTexels_);
        // The tile bins in a store of the frames' kind.
        std::vector<char> bins(stagegl::tileBufferBytes(sizeof kTrialTileBins), 0);
        std::memcpy(bins.data(), kTrialTileBins, sizeof kTrialTileBins);
        const std::size_t sizes[6] = {
            sizeof bg, sizeof particles, 128 * sizeof(ParticleInstanceGPU), 32 * sizeof(KoiInstanceGPU),
            32 * 16,   bins.size()};
        const void* data[6] = {&bg, &particles, zeros.data(), zeros.data(), zeros.data(), bins.data()};
        for (int i = 0; i < 6; ++i) {
            const GLenum target = i < 2 ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER;
            gl.glBindBuffer(target, trialBuffers_[i]);
            gl.glBufferData(target, static_cast<GLsizeiptr>(sizes[i]), data[i], GL_STATIC_DRAW);
            gl.glBindBuffer(target, 0);
        }
    }
    // The driver builds its code for the output's kind of size too (whether each side is a power of
    // two): the trial's output is of the frames' kind.
    const auto side = [](int frameSide) {
        return frameSide > 0 && (frameSide & (frameSide - 1)) == 0 ? 16 : 17;
    };
    const int width = side(bindings.outputWidth);
    const int height = side(bindings.outputHeight);
    if (trialOutput_ == nullptr || trialOutput_->width != width || trialOutput_->height != height) {
        trialOutput_.reset();
        trialOutput_ = stagegl::makeOutputTexture(width, height);
    }
    const StageTexture black = resources_.fallbackBlackTexture;
    if (trialOutput_ == nullptr || black == nullptr) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        gl.glBindBufferBase(i < 2 ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(i),
                            trialBuffers_[i]);
    }
    // The records as uniform blocks too, and the tile bins as buffer textures, as the frames bind them.
    for (GLuint i = 2; i <= 4; ++i) {
        gl.glBindBufferBase(GL_UNIFORM_BUFFER, i, trialBuffers_[i]);
    }
    stagegl::bindTileTexels(gl, trialTexels_, trialBuffers_[5]);
    // The frames' textures are the main thread's: it may have deleted one meanwhile and given its name
    // to a texture of another kind (a tile buffer's), which doesn't bind as a 2D texture. Such a name
    // gives way to black, so that only the trial's own errors count.
    clearErrors(gl);
    for (GLuint unit = 1; unit <= 4; ++unit) {
        const GLuint texture = bindings.textures[unit - 1];
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        gl.glBindTexture(GL_TEXTURE_2D, texture != 0 && gl.glIsTexture(texture) ? texture : black->id);
        if (clearErrors(gl)) {
            gl.glBindTexture(GL_TEXTURE_2D, black->id);
        }
        gl.glBindSampler(unit, bindings.sampler != 0 && gl.glIsSampler(bindings.sampler)
                                   ? bindings.sampler
                                   : resources_.linearSampler);
        if (clearErrors(gl)) {
            gl.glBindSampler(unit, resources_.linearSampler);
        }
    }
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindImageTexture(0, trialOutput_->id, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    gl.glUseProgram(program);
    gl.glUniform1ui(baseLocation, kTrialListBase);
    gl.glDispatchCompute(1, 1, 1);
    gl.glUseProgram(0);
    stagegl::bindTileTexels(gl, trialTexels_, 0);
    for (GLuint unit = 1; unit <= 4; ++unit) {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glBindSampler(unit, 0);
    }
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glFinish();
    return gl.glGetError() == GL_NO_ERROR;
}

void StageProgramBuilder::build(const Job& job) {
    std::shared_ptr<const StagePipelineObject> pipeline = job.pipeline.lock();
    if (pipeline == nullptr) {
        return;
    }
    linkSet(job, *pipeline);
    if (threaded_ && QCoreApplication::instance() != nullptr) {
        // Its owners may have let it go meanwhile: its last reference goes on the main thread, whose
        // context deletes its programs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [last = std::move(pipeline)] {}, Qt::QueuedConnection);
    }
}

void StageProgramBuilder::linkSet(const Job& job, const StagePipelineObject& pipeline) {
    if (pipeline.tileListSource.empty() || pipeline.linkedTileSet(job.leftOut) ||
        job.generation != resources_.deviceGeneration() || resources_.isDeviceLost()) {
        return;
    }
    auto set = std::make_unique<StageTileProgramSet>();
    set->leftOut = job.leftOut;
    std::vector<std::string> sources;
    bool failed = false;
    bool handedOver = false;
    for (int v = 0; v < kTileListPrograms && !failed; ++v) {
        const std::string source = variantSource(pipeline.tileListSource, v, job.leftOut);
        if (auto same = std::find(sources.begin(), sources.end(), source); same != sources.end()) {
            const auto first = static_cast<std::size_t>(same - sources.begin());
            set->programs[v] = set->programs[first];
            set->baseLocations[v] = set->baseLocations[first];
            set->coverLocations[v] = set->coverLocations[first];
            sources.push_back(source);
            continue;
        }
        sources.push_back(source);
        {
            std::lock_guard lock(mutex_);
            // The device goes: what is linked so far goes with it. Handed over, the set is linked
            // again by the next thread.
            handedOver = handsOverLocked();
            failed = stopping_ || job.generation != context_.shareGeneration() || handedOver;
        }
        if (failed || !makeCurrent()) {
            failed = true;
            break;
        }
        QOpenGLFunctions_4_3_Core* gl =
            QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(QOpenGLContext::currentContext());
        std::string error;
        const GLuint program = gl != nullptr ? linkVariant(*gl, source, error) : 0;
        if (program != 0) {
            resources_.trackObject(MetalSharedResources::GLObjectKind::program, program);
            set->programs[v] = program;
            set->baseLocations[v] = gl->glGetUniformLocation(program, "tileListBase");
            set->coverLocations[v] = gl->glGetUniformLocation(program, "tileCover");
            if (set->baseLocations[v] < 0 || set->coverLocations[v] < 0 ||
                !trialTile(*gl, program, set->baseLocations[v], job.bindings)) {
                error = "tile-list program " + std::to_string(v) + " did not draw its trial tile";
            }
        }
        if (!error.empty()) {
            log(pipeline.fileName, error);
            failed = true;
        }
        doneCurrent();
        // What the compiler took from this thread's allocator goes back to the system.
        ::malloc_trim(0);
    }
    if (!failed) {
        std::lock_guard lock(mutex_);
        failed = stopping_ || job.generation != context_.shareGeneration();
    }
    if (!failed && makeCurrent()) {
        // The trial tiles bind their own buffers; the frames' first use of the set would still have
        // the driver build its code for their binding state, on the render threads, unless built here.
        if (QOpenGLFunctions_4_3_Core* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(
                QOpenGLContext::currentContext())) {
            warmTileProgramSet(*gl, resources_, pipeline, *set, job.bindings);
        }
        doneCurrent();
    }
    if (!failed && job.generation == resources_.deviceGeneration() && pipeline.adoptTileSet(set)) {
        return;
    }
    if (handedOver) {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_front(job);
        }
    }
    // Not used: its programs go, unless their device went first.
    if (job.generation != resources_.deviceGeneration() || resources_.isDeviceLost() || !makeCurrent()) {
        return;
    }
    QOpenGLFunctions_4_3_Core* gl =
        QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(QOpenGLContext::currentContext());
    for (int v = 0; v < kTileListPrograms; ++v) {
        const GLuint program = set->programs[v];
        if (program != 0 && std::find(set->programs, set->programs + v, program) == set->programs + v) {
            gl->glDeleteProgram(program);
            resources_.untrackObject(MetalSharedResources::GLObjectKind::program, program);
        }
    }
    gl->glFinish();
    doneCurrent();
}

void StageProgramBuilder::log(const std::string& fileName, const std::string& error) {
    // The log sink is the main thread's.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, fileName, error] { resources_.logShaderError(fileName, error); },
        Qt::QueuedConnection);
}
