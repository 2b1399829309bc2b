#pragma once

#include <QImage>

#include <array>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "shared/scene/BgUniforms.h"
#include "shared/scene/KoiInstanceGPU.h"
#include "shared/scene/ParticleInstanceGPU.h"
#include "shared/scene/ParticleUniforms.h"
#include "shared/stage/StageBackdropLevel.h"
#include "shared/stage/StageGL.h"
#include "shared/stage/StageTileBins.h"
#include "shared/stage/ThemeGPUAssets.h"

class MetalSharedResources;
class QOpenGLFunctions_4_3_Core;
class SceneSimulation;

// What one frame hands the kernel.
struct StageFrameInput {
    BgUniforms bg{};
    ParticleUniforms particles{};
    std::span<const ParticleInstanceGPU> particleInstances; // at most 128 are uploaded
    std::span<const KoiInstanceGPU> koi;                    // at most 28
    std::span<const SceneFloat4> bites;                     // at most 32
};

// A frame's records copied out of the scene, for a thread that draws them while the scene steps on.
struct StageFrameRecords {
    BgUniforms bg{};
    ParticleUniforms particles{};
    std::vector<ParticleInstanceGPU> particleInstances;
    std::vector<KoiInstanceGPU> koi;
    std::vector<SceneFloat4> bites;

    static StageFrameRecords copyOf(const StageFrameInput& input);
    // Views of the copies, valid while the records live.
    StageFrameInput input() const;
};

// The kernel's programs that have drawn in each GL context, with the textures and the kind of output
// they drew with. Mesa's llvmpipe builds a program's code in each context at its first dispatch there
// with that binding state: a warm-up in another context leaves the render thread only the driver's
// disk cache to build from, a few milliseconds for a tile-list program but up to a second for the
// general one on a busy machine, and a new set holds a dozen programs. One thread.
class StageContextPrograms {
public:
    // The frame's four textures, its sampler and its output's kind (whether each side is a power of two).
    using Binding = std::array<GLuint, 6>;
    bool ran(const void* context, GLuint program, const Binding& binding) const;
    // Every program of the set has run in the context with that binding.
    bool ranAll(const void* context, const StageTileProgramSet& set, const Binding& binding) const;
    void add(const void* context, GLuint program, const Binding& binding);

private:
    // A program, texture or context name used again after its object went counts as run: its first
    // frame then builds the code, as without this record.
    std::set<std::tuple<const void*, GLuint, Binding>> ran_;
};

// What the kernel binds besides the frame's records: the theme's pipeline, its four textures (units 1
// to 4), the linear sampler, the frame's two uniform buffers, its 16 KiB instance buffer and its tile
// bins (filled per frame, read through the two buffer textures over it: stagegl::bindTileTexels), and
// the RGBA8 output texture it writes as image 0.
struct SceneKernelBindings {
    GLuint program = 0;
    // The pipeline of the program, whose sets of tile-list programs draw in its place once linked
    // (used with a tile buffer); alive while the frame is dispatched.
    const StagePipelineObject* pipeline = nullptr;
    GLuint textures[4] = {0, 0, 0, 0};
    GLuint sampler = 0;
    GLuint uniformBuffers[2] = {0, 0};
    GLuint instanceBuffer = 0;
    GLuint tileBuffer = 0;
    GLuint tileTextures[2] = {0, 0};
    GLuint output = 0;
    // Where set, a set of tile-list programs draws frames only once each of its programs has run in the
    // current context: until then, where the general program has drawn there with the frame's binding,
    // the frame draws with a set that has (else the general program) and the set's programs that have
    // not run there run over a group of no tiles, a few per frame; otherwise they all run with the
    // frame and the set draws it (their code costs the driver far less than the general program's).
    StageContextPrograms* programsRun = nullptr;
};

// Steps the scene by dt for a view of viewWidth x viewHeight points and returns what the kernel
// reads of it: the uniforms with the particle count in petalTint.w, and views of the scene's
// particle, koi and bite records (valid until the scene's next step).
StageFrameInput stepSceneForKernel(SceneSimulation& scene, bool customShaderActive, float dt, float viewWidth,
                                   float viewHeight);

// The pipeline, textures (the black fallback for a missing one) and sampler of a theme's assets.
SceneKernelBindings themeKernelBindings(const ThemeGPUAssets& assets, const MetalSharedResources& resources);

// The blocks of the default scene that a frame's uniforms leave unused (SceneBlock bits).
std::uint32_t unusedSceneBlocks(const BgUniforms& bg);

// Writes a frame's records and its tile bins (binned into `bins`, the caller's scratch) into its
// buffers and dispatches the kernel over a pixelWidth x pixelHeight output in the current context, in
// 16 x 16 groups (the default scene's tile lists kStageTilesPerGroup tiles to a group), followed by
// the barriers its readers need. Returns the set of tile-list programs that drew it; null: the
// pipeline's general program.
const StageTileProgramSet* dispatchSceneKernel(QOpenGLFunctions_4_3_Core& gl, const StageFrameInput& input,
                                               const SceneKernelBindings& bindings, int pixelWidth,
                                               int pixelHeight, StageTileBins& bins);

// What, besides a theme's assets, decides the code a driver builds for a stage's frames.
struct StageFrameShape {
    int pixelWidth = 0;
    int pixelHeight = 0;
    float viewAspect = 1; // the view's width / height
};

// Has the driver build the code that frames of that shape run with those assets, before they draw: the
// theme's program is dispatched once over a small output of the same kind, with textures and buffers
// bound as the frames bind them (in the backdrop's place, a filtered level of the same kind where the
// frames use one). Mesa's llvmpipe builds a variant of a program at its first dispatch with each binding
// state (texture formats, which sides are powers of two) and shares it with every context of the group:
// built here, on the caller's thread, a stage's first frame with new assets finds it ready. The current
// context shares with the device; waits for the dispatch. False when nothing could be dispatched.
bool warmSceneKernel(QOpenGLFunctions_4_3_Core& gl, MetalSharedResources& resources,
                     const ThemeGPUAssets& assets, const StageFrameShape& shape);

// Has the driver build the code of a newly linked set of the pipeline's tile-list programs for frames
// that bind those textures (StagePipelineObject::tilePrograms), bound as warmSceneKernel binds them, so
// that the render threads' first frames with the set find it built. The textures may be another
// thread's: a name that is no texture any more is drawn as black. Waits for the dispatches.
bool warmTileProgramSet(QOpenGLFunctions_4_3_Core& gl, MetalSharedResources& resources,
                        const StagePipelineObject& pipeline, const StageTileProgramSet& set,
                        const StageTextureBindings& textures);

// The backdrop's filtered level that frames of that shape sample in its place, made in the current
// context (handed to the stage in ThemeGPUAssets::backdropLevel); null where they sample the backdrop.
StageTexture makeBackdropLevel(MetalSharedResources& resources, const ThemeGPUAssets& assets,
                               const StageFrameShape& shape);

// Draws the frames of one stage or preview into output textures with the theme's pipeline, in the
// current context when it shares with the device (a stage's window), else in the device's.
// Two frames may be in flight; each has its own buffers, output texture (or BGRA copy, the kernel's
// output then being shared: the copy reads it back before it returns) and fence, and a frame whose
// slot is still busy on the GPU is skipped, never waited for. One thread at a time: the main thread,
// or the render thread of the stage that owns it (StageRenderThread), with its context current.
class StageRenderer {
public:
    static constexpr int kSlots = 2;
    static constexpr std::size_t kInstanceBufferBytes = 16384;
    static constexpr std::size_t kKoiOffset = 8192;
    static constexpr std::size_t kBiteOffset = 10240;

    explicit StageRenderer(MetalSharedResources& resources);
    ~StageRenderer();
    StageRenderer(const StageRenderer&) = delete;
    StageRenderer& operator=(const StageRenderer&) = delete;

    // The theme's textures and pipeline; dropped by a device loss.
    void setAssets(ThemeGPUAssets assets);
    void clearAssets() { assets_.reset(); }
    const std::optional<ThemeGPUAssets>& assets() const { return assets_; }

    // Steps the scene by dt for a view of viewWidth x viewHeight points and draws it into a
    // pixelWidth x pixelHeight output. False when the frame was skipped (no assets, the slot is busy,
    // no GL): the scene then does not advance.
    bool renderFrame(SceneSimulation& scene, float dt, float viewWidth, float viewHeight, int pixelWidth,
                     int pixelHeight);

    // Draws one frame from records as they are (petalTint.w is the particle count the kernel reads).
    bool encodeFrame(const StageFrameInput& input, int pixelWidth, int pixelHeight);

    // Whether the next frame's slot is free now (polled without waiting).
    bool nextSlotFree();

    // Lets go of the output textures of the slots other than the last frame's, and of the kernel's
    // output and the copy's scratch memory when the last frame is shown from its copy (a halted stage).
    void releaseIdleOutputs();

    // The texture that shows the last frame drawn: the kernel's output, or its BGRA copy where the
    // device copies frames (MetalSharedResources::copiesFramesToBGRA). Row 0 is the top of the picture.
    StageTexture lastOutput() const { return lastOutput_; }

    // Waits for the last frame and reads its pixels (tests and tools); a null image without one.
    QImage readPixels();

    // Waits until every frame in flight has finished (tests, benchmarks).
    void finish();

    // The frames' tile bins, whose dispatch cost decides which programs draw the tile lists.
    StageTileBins& tileBins() { return bins_; }
    // The set of tile-list programs that drew the last frame; null: the general program (tests).
    const StageTileProgramSet* lastTileSet() const { return lastTileSet_; }

private:
    struct Slot {
        GLuint uniformBuffers[2] = {0, 0};
        GLuint instanceBuffer = 0;
        GLuint tileBuffer = 0;
        GLuint tileTextures[2] = {0, 0}; // the buffer textures over the tile buffer
        StageTexture output;
        StageTexture copy; // the BGRA copy of the output, where the device copies frames
        GLsync fence = nullptr;
    };
    bool slotBusy(Slot& slot);
    // Copies the kernel's output into the slot's BGRA copy (made at the output's size); false on failure.
    bool copyOutput(QOpenGLFunctions_4_3_Core& gl, const StageTextureObject& output, Slot& slot);
    bool createBuffers();
    // False while the device is lost; after a loss, new buffers in the new device (assets dropped).
    bool currentGeneration();

    MetalSharedResources& resources_;
    std::optional<ThemeGPUAssets> assets_;
    std::array<Slot, kSlots> slots_{};
    std::size_t frameRingIndex_ = 0;
    StageTexture lastOutput_;
    StageTileBins bins_;
    StageTexture copiedOutput_; // the kernel's output of the frames that are copied
    std::vector<std::uint8_t> copyScratch_;
    StageBackdropLevel backdropLevel_;
    StageContextPrograms programsRun_;
    const StageTileProgramSet* lastTileSet_ = nullptr;
    std::uint64_t generation_ = 0;
    std::uint64_t assetsGeneration_ = 0;
};
