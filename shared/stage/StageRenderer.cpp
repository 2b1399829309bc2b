#include "shared/stage/StageRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalSharedResources.h"

using GLObjectKind = MetalSharedResources::GLObjectKind;

namespace {

// A work group's worth of no tiles, written after each frame's list: the programs of a set run over it
// in a new context draw nothing.
constexpr std::uint32_t kNoTileGroup[kStageTilesPerGroup] = {kNoTile, kNoTile, kNoTile, kNoTile};
// How long a frame spends at most running programs of a set over it, past the first one.
constexpr std::chrono::milliseconds kFirstRunsPerFrame{30};
// Records of programs run kept at most; past it they are forgotten (each program then runs over the
// group of no tiles again before its set draws in that context).
constexpr std::size_t kMaxProgramsRun = 4096;

} // namespace

bool StageContextPrograms::ran(const void* context, GLuint program, const Binding& binding) const {
    return ran_.count({context, program, binding}) > 0;
}

bool StageContextPrograms::ranAll(const void* context, const StageTileProgramSet& set,
                                  const Binding& binding) const {
    return std::all_of(std::begin(set.programs), std::end(set.programs),
                       [&](GLuint program) { return program == 0 || ran(context, program, binding); });
}

void StageContextPrograms::add(const void* context, GLuint program, const Binding& binding) {
    if (ran_.size() >= kMaxProgramsRun) {
        ran_.clear();
    }
    ran_.insert({context, program, binding});
}

StageRenderer::StageRenderer(MetalSharedResources& resources) : resources_(resources) {
    createBuffers();
}

void StageRenderer::setAssets(ThemeGPUAssets assets) {
    backdropLevel_.offer(assets.bgTexture, assets.backdropLevel);
    assets_ = std::move(assets);
    assetsGeneration_ = resources_.deviceGeneration();
}

bool StageRenderer::createBuffers() {
    generation_ = resources_.deviceGeneration();
    slots_ = {};
    lastOutput_.reset();
    copiedOutput_.reset();
    QOpenGLFunctions_4_3_Core* gl = stagegl::current();
    if (gl == nullptr) {
        return false;
    }
    std::vector<char> zeros(kInstanceBufferBytes, 0);
    for (Slot& slot : slots_) {
        gl->glGenBuffers(2, slot.uniformBuffers);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, slot.uniformBuffers[0]);
        gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(BgUniforms), nullptr, GL_STREAM_DRAW);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, slot.uniformBuffers[1]);
        gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(ParticleUniforms), nullptr, GL_STREAM_DRAW);
        gl->glGenBuffers(1, &slot.instanceBuffer);
        gl->glBindBuffer(GL_SHADER_STORAGE_BUFFER, slot.instanceBuffer);
        gl->glBufferData(GL_SHADER_STORAGE_BUFFER, kInstanceBufferBytes, zeros.data(), GL_STREAM_DRAW);
        gl->glGenBuffers(1, &slot.tileBuffer);
        for (GLuint name :
             {slot.uniformBuffers[0], slot.uniformBuffers[1], slot.instanceBuffer, slot.tileBuffer}) {
            resources_.trackObject(GLObjectKind::buffer, name);
        }
        gl->glGenTextures(2, slot.tileTextures);
        for (GLuint name : slot.tileTextures) {
            resources_.trackObject(GLObjectKind::texture, name);
        }
    }
    gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl->glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return slots_[0].instanceBuffer != 0 && slots_[1].instanceBuffer != 0 && slots_[0].tileBuffer != 0 &&
           slots_[1].tileBuffer != 0 && slots_[0].tileTextures[1] != 0 && slots_[1].tileTextures[1] != 0;
}

bool StageRenderer::currentGeneration() {
    if (resources_.isDeviceLost()) {
        return false;
    }
    if (assets_ && assetsGeneration_ != resources_.deviceGeneration()) {
        // Textures and pipeline of a lost device: the owner loads them again.
        assets_.reset();
    }
    if (generation_ != resources_.deviceGeneration()) {
        // The old buffers and fences died with the lost device: forget them, make new ones.
        return createBuffers();
    }
    return true;
}

StageRenderer::~StageRenderer() {
    if (generation_ != resources_.deviceGeneration() || resources_.isDeviceLost()) {
        return;
    }
    QOpenGLFunctions_4_3_Core* gl = stagegl::current();
    if (gl == nullptr) {
        return;
    }
    for (Slot& slot : slots_) {
        if (slot.fence != nullptr) {
            gl->glDeleteSync(slot.fence);
            resources_.untrackObject(GLObjectKind::fence, reinterpret_cast<std::uintptr_t>(slot.fence));
        }
        gl->glDeleteBuffers(2, slot.uniformBuffers);
        gl->glDeleteBuffers(1, &slot.instanceBuffer);
        gl->glDeleteBuffers(1, &slot.tileBuffer);
        for (GLuint name :
             {slot.uniformBuffers[0], slot.uniformBuffers[1], slot.instanceBuffer, slot.tileBuffer}) {
            resources_.untrackObject(GLObjectKind::buffer, name);
        }
        gl->glDeleteTextures(2, slot.tileTextures);
        for (GLuint name : slot.tileTextures) {
            resources_.untrackObject(GLObjectKind::texture, name);
        }
    }
}

bool StageRenderer::slotBusy(Slot& slot) {
    if (slot.fence == nullptr) {
        return false;
    }
    QOpenGLFunctions_4_3_Core* gl = stagegl::current();
    if (gl == nullptr) {
        return true;
    }
    const GLenum state = gl->glClientWaitSync(slot.fence, 0, 0);
    if (state == GL_TIMEOUT_EXPIRED) {
        return true;
    }
    gl->glDeleteSync(slot.fence);
    resources_.untrackObject(GLObjectKind::fence, reinterpret_cast<std::uintptr_t>(slot.fence));
    slot.fence = nullptr;
    return false;
}

bool StageRenderer::nextSlotFree() {
    if (!currentGeneration()) {
        return false;
    }
    return !slotBusy(slots_[frameRingIndex_ % kSlots]);
}

void StageRenderer::releaseIdleOutputs() {
    for (Slot& slot : slots_) {
        if (slotBusy(slot)) {
            continue;
        }
        if (slot.copy != lastOutput_) {
            slot.copy.reset();
        }
        if (slot.output != lastOutput_) {
            slot.output.reset();
        }
    }
    if (copiedOutput_ != lastOutput_) {
        copiedOutput_.reset();
    }
    copyScratch_ = {};
}

StageFrameInput stepSceneForKernel(SceneSimulation& scene, bool customShaderActive, float dt, float viewWidth,
                                   float viewHeight) {
    if (scene.customShaderActive != customShaderActive) {
        scene.customShaderActive = customShaderActive;
    }
    const SceneFrameUniforms uniforms = scene.step(dt, std::max(1.0f, viewWidth), std::max(1.0f, viewHeight));
    StageFrameInput input;
    input.bg = uniforms.bg;
    input.particles = uniforms.particles;
    int particleCount = 0;
    if (scene.particlesVisible || scene.hasActivePellets) {
        particleCount = std::max(scene.totalParticles, 0);
        if (particleCount > 0) {
            input.particleInstances = std::span<const ParticleInstanceGPU>(scene.gpuInstances)
                                          .first(std::min<std::size_t>(scene.gpuInstances.size(), 128));
        }
    }
    input.particles.petalTint.w = static_cast<float>(particleCount);
    if (scene.koiCount > 0) {
        input.koi = std::span<const KoiInstanceGPU>(scene.koiGpuInstances)
                        .first(std::min<std::size_t>(scene.koiGpuInstances.size(), scene.koiCount));
        input.bites = std::span<const SceneFloat4>(scene.activeKoiBitesScratch);
    }
    return input;
}

StageFrameRecords StageFrameRecords::copyOf(const StageFrameInput& input) {
    StageFrameRecords records;
    records.bg = input.bg;
    records.particles = input.particles;
    records.particleInstances.assign(input.particleInstances.begin(), input.particleInstances.end());
    records.koi.assign(input.koi.begin(), input.koi.end());
    records.bites.assign(input.bites.begin(), input.bites.end());
    return records;
}

StageFrameInput StageFrameRecords::input() const {
    StageFrameInput input;
    input.bg = bg;
    input.particles = particles;
    input.particleInstances = particleInstances;
    input.koi = koi;
    input.bites = bites;
    return input;
}

SceneKernelBindings themeKernelBindings(const ThemeGPUAssets& assets, const MetalSharedResources& resources) {
    SceneKernelBindings bindings;
    bindings.program = assets.computePipeline ? assets.computePipeline->program : 0;
    bindings.pipeline = assets.computePipeline.get();
    const StageTexture textures[4] = {assets.bgTexture, assets.skyAtlasTexture, assets.waterAtlasTexture,
                                      assets.underwaterAtlasTexture};
    for (int i = 0; i < 4; ++i) {
        const StageTexture& texture = textures[i] ? textures[i] : resources.fallbackBlackTexture;
        bindings.textures[i] = texture ? texture->id : 0;
    }
    bindings.sampler = resources.linearSampler;
    return bindings;
}

std::uint32_t unusedSceneBlocks(const BgUniforms& bg) {
    // The kernel's own tests, NaN counting as in use.
    const auto atMost = [](float value, float limit) { return value <= limit; };
    std::uint32_t unused = 0;
    unused |= atMost(bg.weather.x, 0.01f) ? kRainBlock : 0u;
    unused |= atMost(bg.dynamics.x, 0.5f) ? kMoonBlock : 0u;
    unused |= atMost(bg.dynamics.y, 0.01f) ? kMistBlock : 0u;
    // Without a live node the tile bins list no tile with the trail's code.
    bool liveTrail = false;
    for (int i = 0; i < 6; ++i) {
        liveTrail = liveTrail || liveTrailNode(bg, i);
    }
    unused |= liveTrail ? 0u : kTrailBlock;
    const float pulseAge = bg.timeAndFlags.x - bg.celestial.z;
    const float pulse =
        bg.celestial.w * std::exp(-std::max(pulseAge, 0.0f) * 0.9f) * (pulseAge >= 0.0f ? 1.0f : 0.0f);
    unused |= atMost(std::abs(pulse), 1e-4f) ? kPulseBlock : 0u;
    return unused;
}

const StageTileProgramSet* dispatchSceneKernel(QOpenGLFunctions_4_3_Core& gl, const StageFrameInput& input,
                                               const SceneKernelBindings& bindings, int pixelWidth,
                                               int pixelHeight, StageTileBins& bins) {
    constexpr std::size_t kKoiOffset = StageRenderer::kKoiOffset;
    constexpr std::size_t kBiteOffset = StageRenderer::kBiteOffset;
    gl.glBindBuffer(GL_UNIFORM_BUFFER, bindings.uniformBuffers[0]);
    gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(BgUniforms), &input.bg);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, bindings.uniformBuffers[1]);
    gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(ParticleUniforms), &input.particles);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, bindings.instanceBuffer);
    const std::size_t particleBytes = std::min(input.particleInstances.size_bytes(), kKoiOffset);
    if (particleBytes > 0) {
        gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, particleBytes, input.particleInstances.data());
    }
    if (!input.koi.empty()) {
        const std::size_t koiBytes = std::min(input.koi.size_bytes(), kBiteOffset - kKoiOffset);
        gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, kKoiOffset, koiBytes, input.koi.data());
        const std::size_t biteBytes = std::min<std::size_t>(input.bites.size_bytes(), 512);
        if (biteBytes > 0) {
            gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, kBiteOffset, biteBytes, input.bites.data());
        }
    }
    if (bindings.tileBuffer != 0) {
        bins.bin(input, pixelWidth, pixelHeight);
        // A new store each frame: the driver need not wait for the frame that read the last one.
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, bindings.tileBuffer);
        gl.glBufferData(
            GL_SHADER_STORAGE_BUFFER,
            static_cast<GLsizeiptr>(stagegl::tileBufferBytes(bins.byteSize() + sizeof kNoTileGroup)), nullptr,
            GL_STREAM_DRAW);
        const std::size_t tileBytes = bins.tiles.size() * sizeof(StageTileBins::Tile);
        gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(tileBytes),
                           bins.tiles.data());
        if (!bins.list.empty()) {
            gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, static_cast<GLintptr>(tileBytes),
                               static_cast<GLsizeiptr>(bins.list.size() * sizeof(std::uint32_t)),
                               bins.list.data());
        }
        gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, static_cast<GLintptr>(bins.byteSize()),
                           sizeof kNoTileGroup, kNoTileGroup);
    }
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

    gl.glUseProgram(bindings.program);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, bindings.uniformBuffers[0]);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 1, bindings.uniformBuffers[1]);
    gl.glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 2, bindings.instanceBuffer, 0, kKoiOffset);
    gl.glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 3, bindings.instanceBuffer, kKoiOffset,
                         kBiteOffset - kKoiOffset);
    gl.glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 4, bindings.instanceBuffer, kBiteOffset,
                         StageRenderer::kInstanceBufferBytes - kBiteOffset);
    if (bindings.tileBuffer != 0) {
        stagegl::bindTileTexels(gl, bindings.tileTextures, bindings.tileBuffer);
    }
    // The same records as uniform blocks, where the default scene reads them.
    gl.glBindBufferRange(GL_UNIFORM_BUFFER, 2, bindings.instanceBuffer, 0, kKoiOffset);
    gl.glBindBufferRange(GL_UNIFORM_BUFFER, 3, bindings.instanceBuffer, kKoiOffset, kBiteOffset - kKoiOffset);
    gl.glBindBufferRange(GL_UNIFORM_BUFFER, 4, bindings.instanceBuffer, kBiteOffset, 512);
    for (GLuint unit = 1; unit <= 4; ++unit) {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        gl.glBindTexture(GL_TEXTURE_2D, bindings.textures[unit - 1]);
        gl.glBindSampler(unit, bindings.sampler);
    }
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindImageTexture(0, bindings.output, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    StageTextureBindings textures;
    std::copy(std::begin(bindings.textures), std::end(bindings.textures), textures.textures);
    textures.sampler = bindings.sampler;
    textures.outputWidth = pixelWidth;
    textures.outputHeight = pixelHeight;
    const StageTileProgramSet* tilePrograms = nullptr;
    const StageTileProgramSet* firstRuns = nullptr; // the set whose programs run here first
    bool allFirstRuns = false;                      // all of them, with this frame
    const void* context = QOpenGLContext::currentContext();
    const auto pot = [](int side) { return side > 0 && (side & (side - 1)) == 0 ? 1u : 0u; };
    const StageContextPrograms::Binding binding = {
        bindings.textures[0], bindings.textures[1], bindings.textures[2],
        bindings.textures[3], bindings.sampler,     pot(pixelWidth) | pot(pixelHeight) << 1};
    StageContextPrograms* run = bindings.programsRun;
    if (bindings.tileBuffer != 0 && bindings.pipeline != nullptr) {
        const std::uint32_t unused = unusedSceneBlocks(input.bg);
        tilePrograms = bindings.pipeline->tilePrograms(unused, textures);
        if (tilePrograms != nullptr && run != nullptr && !run->ranAll(context, *tilePrograms, binding)) {
            firstRuns = tilePrograms;
            allFirstRuns = !run->ran(context, bindings.program, binding);
            if (!allFirstRuns) {
                tilePrograms =
                    bindings.pipeline->tilePrograms(unused, textures, [&](const StageTileProgramSet& set) {
                        return run->ranAll(context, set, binding);
                    });
            }
        }
    }
    if (tilePrograms != nullptr) {
        // Each list of tiles with the program that holds only the code its tiles can run.
        for (int v = 0; v < kTileListPrograms; ++v) {
            if (bins.tileListCount[v] == 0) {
                continue;
            }
            gl.glUseProgram(tilePrograms->programs[v]);
            gl.glUniform1ui(tilePrograms->baseLocations[v], bins.tileListStart[v]);
            gl.glUniform4fv(tilePrograms->coverLocations[v], 1, bins.lakeCover.data());
            gl.glDispatchCompute(bins.tileListCount[v] / kStageTilesPerGroup, 1, 1);
        }
    } else {
        gl.glDispatchCompute(static_cast<GLuint>((pixelWidth + 15) / 16),
                             static_cast<GLuint>((pixelHeight + 15) / 16), 1);
        if (run != nullptr) {
            run->add(context, bindings.program, binding);
        }
    }
    if (firstRuns != nullptr) {
        // With everything bound as the frames bind it, so that the code built is the code they run.
        const auto start = std::chrono::steady_clock::now();
        const auto noTiles = static_cast<GLuint>(bins.byteSize() / sizeof(std::uint32_t));
        for (int v = 0; v < kTileListPrograms; ++v) {
            const GLuint program = firstRuns->programs[v];
            if (program == 0 || run->ran(context, program, binding)) {
                continue;
            }
            gl.glUseProgram(program);
            gl.glUniform1ui(firstRuns->baseLocations[v], noTiles);
            gl.glUniform4fv(firstRuns->coverLocations[v], 1, bins.lakeCover.data());
            gl.glDispatchCompute(1, 1, 1);
            run->add(context, program, binding);
            if (!allFirstRuns && std::chrono::steady_clock::now() - start >= kFirstRunsPerFrame) {
                break;
            }
        }
    }
    gl.glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT |
                       GL_TEXTURE_UPDATE_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
    gl.glUseProgram(0);
    if (bindings.tileBuffer != 0) {
        stagegl::bindTileTexels(gl, bindings.tileTextures, 0);
    }
    return tilePrograms;
}

namespace {

// A side of the same kind as a frame's side (a power of two or not) that costs little to draw.
int smallSideOfKind(int side) {
    return side > 0 && (side & (side - 1)) == 0 ? 16 : 17;
}

} // namespace

namespace {

// Dispatches the general program once over a width x height output with `bindings`' program and
// textures (buffers of its own), then each program of `sets` over one empty tile, with everything
// bound as the frames bind it; waits for them.
void warmKernelWith(QOpenGLFunctions_4_3_Core& gl, SceneKernelBindings bindings, const StageTexture& output,
                    std::span<const StageTileProgramSet* const> sets) {
    // The general program: the sets of tile-list programs draw their trial tiles after it.
    bindings.pipeline = nullptr;
    GLuint buffers[4] = {};
    gl.glGenBuffers(4, buffers);
    const std::vector<char> zeros(StageRenderer::kInstanceBufferBytes, 0);
    const std::size_t sizes[3] = {sizeof(BgUniforms), sizeof(ParticleUniforms),
                                  StageRenderer::kInstanceBufferBytes};
    for (int i = 0; i < 3; ++i) {
        const GLenum target = i < 2 ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER;
        gl.glBindBuffer(target, buffers[i]);
        gl.glBufferData(target, static_cast<GLsizeiptr>(sizes[i]), zeros.data(), GL_STATIC_DRAW);
        gl.glBindBuffer(target, 0);
    }
    GLuint tileTextures[2] = {};
    gl.glGenTextures(2, tileTextures);
    bindings.uniformBuffers[0] = buffers[0];
    bindings.uniformBuffers[1] = buffers[1];
    bindings.instanceBuffer = buffers[2];
    bindings.tileBuffer = buffers[3];
    std::copy(std::begin(tileTextures), std::end(tileTextures), bindings.tileTextures);
    bindings.output = output->id;
    const int width = output->width;
    const int height = output->height;
    // The trial frame's neutral inputs, which every program that is used has drawn.
    StageFrameInput input;
    input.bg.resolutionAndTex = {static_cast<float>(width), static_cast<float>(height), 1, 1};
    input.bg.timeAndFlags = {1, 1, 0.5f, 0.5f};
    input.particles.resAndTime = {static_cast<float>(width), static_cast<float>(height), 1, 0};
    input.particles.petalTint = {1, 1, 1, 0};
    StageTileBins bins;
    dispatchSceneKernel(gl, input, bindings, width, height, bins);
    // Then the sets: one work group each over tile (0, 0) with nothing on it, listed after its four
    // words.
    std::vector<std::uint32_t> trialBins(4 + kStageTilesPerGroup, kNoTile);
    std::fill(trialBins.begin(), trialBins.begin() + 5, 0u);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[3]);
    gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0,
                       static_cast<GLsizeiptr>(trialBins.size() * sizeof(std::uint32_t)), trialBins.data());
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    stagegl::bindTileTexels(gl, tileTextures, buffers[3]);
    const float noCover[4] = {0, 0, 0, 0};
    for (const StageTileProgramSet* set : sets) {
        for (int v = 0; set != nullptr && v < kTileListPrograms; ++v) {
            if (set->programs[v] == 0 ||
                std::find(set->programs, set->programs + v, set->programs[v]) != set->programs + v) {
                continue;
            }
            gl.glUseProgram(set->programs[v]);
            gl.glUniform1ui(set->baseLocations[v], 4);
            gl.glUniform4fv(set->coverLocations[v], 1, noCover);
            gl.glDispatchCompute(1, 1, 1);
        }
    }
    gl.glUseProgram(0);
    stagegl::bindTileTexels(gl, tileTextures, 0);
    gl.glFinish();
    for (GLuint unit = 1; unit <= 4; ++unit) {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glBindSampler(unit, 0);
    }
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    gl.glDeleteTextures(2, tileTextures);
    gl.glDeleteBuffers(4, buffers);
}

} // namespace

bool warmSceneKernel(QOpenGLFunctions_4_3_Core& gl, MetalSharedResources& resources,
                     const ThemeGPUAssets& assets, const StageFrameShape& shape) {
    if (assets.computePipeline == nullptr || assets.computePipeline->program == 0 || shape.pixelWidth < 1 ||
        shape.pixelHeight < 1) {
        return false;
    }
    const StageTexture output =
        stagegl::makeOutputTexture(smallSideOfKind(shape.pixelWidth), smallSideOfKind(shape.pixelHeight));
    if (output == nullptr) {
        return false;
    }
    SceneKernelBindings bindings = themeKernelBindings(assets, resources);
    StageTexture level;
    if (const std::optional<StagePixelSize> size =
            StageBackdropLevel::levelSize(resources, assets.bgTexture, assets.isUsingCustomShaderPipeline,
                                          shape.viewAspect, shape.pixelWidth)) {
        level = resources.filteredLevel(assets.bgTexture, smallSideOfKind(size->width),
                                        smallSideOfKind(size->height));
        if (level != nullptr) {
            bindings.textures[0] = level->id;
        }
    }
    // And the sets of tile-list programs linked so far, which frames draw with in its place.
    std::vector<const StageTileProgramSet*> sets;
    for (std::uint32_t kind = 0; kind < kTileSetKinds; ++kind) {
        if (const StageTileProgramSet* set = assets.computePipeline->linkedTileSet(kind)) {
            sets.push_back(set);
        }
    }
    warmKernelWith(gl, bindings, output, sets);
    return true;
}

bool warmTileProgramSet(QOpenGLFunctions_4_3_Core& gl, MetalSharedResources& resources,
                        const StagePipelineObject& pipeline, const StageTileProgramSet& set,
                        const StageTextureBindings& textures) {
    const StageTexture output = stagegl::makeOutputTexture(smallSideOfKind(textures.outputWidth),
                                                           smallSideOfKind(textures.outputHeight));
    const StageTexture& black = resources.fallbackBlackTexture;
    if (pipeline.program == 0 || output == nullptr || black == nullptr) {
        return false;
    }
    SceneKernelBindings bindings;
    bindings.program = pipeline.program;
    // The frames' textures are another thread's, which may have let one go meanwhile: black stands
    // in for a name that is no texture now.
    for (int i = 0; i < 4; ++i) {
        const GLuint texture = textures.textures[i];
        bindings.textures[i] = texture != 0 && gl.glIsTexture(texture) ? texture : black->id;
    }
    bindings.sampler = textures.sampler != 0 && gl.glIsSampler(textures.sampler) ? textures.sampler
                                                                                 : resources.linearSampler;
    const StageTileProgramSet* sets[1] = {&set};
    warmKernelWith(gl, bindings, output, sets);
    return gl.glGetError() == GL_NO_ERROR;
}

StageTexture makeBackdropLevel(MetalSharedResources& resources, const ThemeGPUAssets& assets,
                               const StageFrameShape& shape) {
    const std::optional<StagePixelSize> size = StageBackdropLevel::levelSize(
        resources, assets.bgTexture, assets.isUsingCustomShaderPipeline, shape.viewAspect, shape.pixelWidth);
    return size ? resources.filteredLevel(assets.bgTexture, size->width, size->height) : nullptr;
}

bool StageRenderer::renderFrame(SceneSimulation& scene, float dt, float viewWidth, float viewHeight,
                                int pixelWidth, int pixelHeight) {
    if (!assets_ || assets_->computePipeline == nullptr || !nextSlotFree()) {
        return false;
    }
    const StageFrameInput input =
        stepSceneForKernel(scene, assets_->isUsingCustomShaderPipeline, dt, viewWidth, viewHeight);
    return encodeFrame(input, pixelWidth, pixelHeight);
}

bool StageRenderer::encodeFrame(const StageFrameInput& input, int pixelWidth, int pixelHeight) {
    if (!currentGeneration() || !assets_ || assets_->computePipeline == nullptr || pixelWidth < 1 ||
        pixelHeight < 1) {
        return false;
    }
    Slot& slot = slots_[frameRingIndex_ % kSlots];
    if (slotBusy(slot)) {
        return false;
    }
    ++frameRingIndex_;
    // A copied frame leaves the kernel's output free once the copy returns: one serves both slots.
    const bool copying = resources_.copiesFramesToBGRA.load();
    StageTexture& output = copying ? copiedOutput_ : slot.output;
    if (output == nullptr || output->width != pixelWidth || output->height != pixelHeight) {
        output.reset();
        output = stagegl::makeOutputTexture(pixelWidth, pixelHeight);
        if (output == nullptr) {
            return false;
        }
    }
    QOpenGLFunctions_4_3_Core* gl = stagegl::current();
    if (gl == nullptr) {
        return false;
    }

    SceneKernelBindings bindings = themeKernelBindings(*assets_, resources_);
    bindings.uniformBuffers[0] = slot.uniformBuffers[0];
    bindings.uniformBuffers[1] = slot.uniformBuffers[1];
    bindings.instanceBuffer = slot.instanceBuffer;
    bindings.tileBuffer = slot.tileBuffer;
    std::copy(std::begin(slot.tileTextures), std::end(slot.tileTextures), bindings.tileTextures);
    const float viewAspect =
        std::max(input.bg.resolutionAndTex.x, 1.0f) / std::max(input.bg.resolutionAndTex.y, 1.0f);
    if (const GLuint backdrop = backdropLevel_.textureFor(
            resources_, assets_->bgTexture, assets_->isUsingCustomShaderPipeline, viewAspect, pixelWidth)) {
        bindings.textures[0] = backdrop;
    }
    bindings.output = output->id;
    bindings.programsRun = &programsRun_;
    lastTileSet_ = dispatchSceneKernel(*gl, input, bindings, pixelWidth, pixelHeight, bins_);
    const bool copied = copying && copyOutput(*gl, *output, slot);
    slot.fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    resources_.trackObject(GLObjectKind::fence, reinterpret_cast<std::uintptr_t>(slot.fence));
    gl->glFlush();
    lastOutput_ = copied ? slot.copy : output;
    return true;
}

bool StageRenderer::copyOutput(QOpenGLFunctions_4_3_Core& gl, const StageTextureObject& output, Slot& slot) {
    if (slot.copy == nullptr || slot.copy->width != output.width || slot.copy->height != output.height) {
        slot.copy.reset();
        slot.copy = stagegl::makeBGRATexture(output.width, output.height);
    }
    return slot.copy != nullptr && stagegl::copyToBGRATexture(gl, output, *slot.copy, copyScratch_);
}

void StageRenderer::finish() {
    if (!currentGeneration()) {
        return;
    }
    if (QOpenGLFunctions_4_3_Core* gl = stagegl::current()) {
        gl->glFinish();
    }
    for (Slot& slot : slots_) {
        slotBusy(slot);
    }
}

QImage StageRenderer::readPixels() {
    QOpenGLFunctions_4_3_Core* gl = currentGeneration() ? stagegl::current() : nullptr;
    if (gl == nullptr || lastOutput_ == nullptr) {
        return {};
    }
    gl->glFinish();
    QImage image(lastOutput_->width, lastOutput_->height, QImage::Format_RGBA8888);
    gl->glBindTexture(GL_TEXTURE_2D, lastOutput_->id);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}
