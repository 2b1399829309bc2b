#pragma once

#include <QtGui/qopengl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "shared/stage/StageTileBins.h"

class QObject;
class QOpenGLContext;
class QOpenGLFunctions_4_3_Core;
class QSurface;
class QSurfaceFormat;

// GL objects of the renderer's share group. Each handle deletes its object when the last owner lets
// go, in the current context when that is in the share group (else the device context is made
// current for that); handles are used on the main thread, and on a stage's render thread only while
// its own context is current there (it hands the handles of its jobs back to the main thread).

// One texture: the backdrop, an atlas, the black fallback or an output picture.
struct StageTextureObject {
    GLuint id = 0;
    int width = 0;
    int height = 0;
    bool compressed = false;      // ASTC 4x4 blocks
    std::uint64_t generation = 0; // the device generation it was made in
    ~StageTextureObject();
};
using StageTexture = std::shared_ptr<const StageTextureObject>;

inline constexpr const char* kStageRenderThreadsVariable = "NIMBREL_STAGE_RENDER_THREADS";

namespace stagegl {
// A uniform location per tile-list program, none found yet.
constexpr std::array<GLint, kTileListPrograms> unsetLocations() {
    std::array<GLint, kTileListPrograms> locations{};
    locations.fill(-1);
    return locations;
}
} // namespace stagegl

// Blocks of the default scene a set of tile-list programs may be built without, for the frames whose
// uniforms turn them off: the rain (intensity at most 0.01), the moon (celestial flag off), the mist
// (opacity at most 0.01), the pointer's trail (off, or no node with any glow left) and the moon's
// pulse (below a ten-thousandth). Without them the kernel draws the same picture.
enum SceneBlock : std::uint32_t {
    kRainBlock = 1u,
    kMoonBlock = 2u,
    kMistBlock = 4u,
    kTrailBlock = 8u,
    kPulseBlock = 16u,
};
inline constexpr int kTileSetKinds = 32; // every combination of blocks left out
// The most sets one pipeline links. Each holds a few dozen programs, tens of megabytes on a software
// renderer, kept as long as the pipeline; the weather, the moon and the pointer's trail reach new
// combinations all day, so without a bound an engine left running would keep linking more. Frames
// whose combination comes after the last set draw with a linked set that fits, else the one program.
inline constexpr int kMaxTileSetsPerPipeline = 8;

// One set of the default scene's tile-list programs, one per list of StageTileBins (workgroup i draws
// the tile named by entry tileListBase + i of the tile bins), each without the code that can't reach
// its tiles: particles, then also koi, ripples, trail and bites, the water or the sky, the mist,
// the moon's path; and all without the blocks the set leaves out. Lists whose code comes out the same
// share one program.
struct StageTileProgramSet {
    std::uint32_t leftOut = 0; // SceneBlock bits
    GLuint programs[kTileListPrograms] = {};
    std::array<GLint, kTileListPrograms> baseLocations = stagegl::unsetLocations();
    std::array<GLint, kTileListPrograms> coverLocations = stagegl::unsetLocations(); // "tileCover"
};

// What a frame binds besides its buffers: the textures of units 1 to 4, their sampler, and the size
// of the output picture.
struct StageTextureBindings {
    GLuint textures[4] = {0, 0, 0, 0};
    GLuint sampler = 0;
    int outputWidth = 0;
    int outputHeight = 0;
};

// One linked compute program with the "render_stage_kernel" entry. The default scene also comes with
// sets of tile-list programs, linked off the frame path once a frame asks for them (see
// StageProgramBuilder); other sources have none.
struct StagePipelineObject : std::enable_shared_from_this<StagePipelineObject> {
    GLuint program = 0;
    std::uint64_t generation = 0;
    // What the sets are linked from: the assembled source and its file name (empty: no sets).
    std::string tileListSource;
    std::string fileName;
    // Queues a set to be linked (the device's builder); unset: no sets.
    std::function<void(const StagePipelineObject& pipeline, std::uint32_t leftOut,
                       const StageTextureBindings& bindings)>
        requestTileSet;

    // The linked set for a frame that leaves those blocks unused, the one without the most of them;
    // null while none fits. Asks for the set without all of them, and for the one that differs from it
    // by the rain alone, so that it is there when the rain starts or stops, while fewer than
    // kMaxTileSetsPerPipeline have been asked for; they are tried with the frame's textures. Only sets
    // that `usable` takes are returned (unset: any). Any thread.
    const StageTileProgramSet*
    tilePrograms(std::uint32_t unusedBlocks, const StageTextureBindings& bindings = {},
                 const std::function<bool(const StageTileProgramSet& set)>& usable = {}) const;
    // The set without exactly those blocks, once linked; null before. Any thread.
    const StageTileProgramSet* linkedTileSet(std::uint32_t leftOut) const;
    // Takes a linked set of a kind it has none of yet (the builder's thread); else leaves it to the
    // caller and returns false.
    bool adoptTileSet(std::unique_ptr<StageTileProgramSet>& set) const;

    ~StagePipelineObject();

private:
    // Written once per kind before its bit in linkedKinds_ is set (release), read after (acquire).
    mutable std::unique_ptr<StageTileProgramSet> tileSets_[kTileSetKinds];
    mutable std::atomic<std::uint32_t> linkedKinds_{0};
    mutable std::atomic<std::uint32_t> requestedKinds_{0};
    mutable std::mutex adoptMutex_;
};
using StagePipeline = std::shared_ptr<const StagePipelineObject>;

namespace stagegl {

// The functions to make objects with: those of the current context when it shares with the device
// (a stage's window context stays current), else the device context's, made current; null when there
// is no usable context.
QOpenGLFunctions_4_3_Core* current();

// Makes an RGBA8 texture from tightly packed top-row-first pixels, with its mip levels built from them
// when mipmapped; null on failure.
StageTexture makeRGBA8Texture(int width, int height, const void* pixels, bool mipmapped = false);

// Makes an ASTC 4x4 texture from the blocks of its levels (the full size first, then each half the
// size of the one before), sampled between them when there are several; null on failure.
StageTexture makeASTCTexture(int width, int height, std::span<const std::span<const std::uint8_t>> levels);

// Compiles and links a small compute program (one self-contained source) in the current context; 0
// on failure.
GLuint linkComputeProgram(QOpenGLFunctions_4_3_Core& gl, const char* source);

// Makes an empty RGBA8 texture that a kernel writes as its image 0; null on failure.
StageTexture makeOutputTexture(int width, int height);

// Makes an empty texture that Mesa's software renderer stores as B8G8R8A8, the only store its blit to
// a window scales on its fast path; it can't be bound as an image. Null on failure.
StageTexture makeBGRATexture(int width, int height);

// Copies the pixels of an RGBA8 texture into a BGRA texture of the same size through `scratch` (in
// the current context, after the writes to the source); false when the sizes differ.
bool copyToBGRATexture(QOpenGLFunctions_4_3_Core& gl, const StageTextureObject& source,
                       const StageTextureObject& target, std::vector<std::uint8_t>& scratch);

// Texture units of the buffer textures over a frame's tile bins, which the default scene fetches
// several times more cheaply than a software rasterizer loads a storage buffer's values.
inline constexpr GLuint kTileWordsUnit = 5;   // every word, R32UI
inline constexpr GLuint kTileRecordsUnit = 6; // each tile's four words, RGBA32UI

// The store to give a tile buffer that holds `used` bytes. A software rasterizer builds a program's
// code anew for each kind of buffer size its buffer textures read (whether it is a power of two, and
// bits of it): every store is of the one kind, so a program built once for a frame's tiles serves
// every frame, and a trial with a few tiles builds the code the frames run.
std::size_t tileBufferBytes(std::size_t used);

// Binds the two buffer textures (made with glGenTextures) over `buffer` at their units, after the
// buffer's store was last specified; a buffer of 0 unbinds them.
void bindTileTexels(QOpenGLFunctions_4_3_Core& gl, const GLuint (&textures)[2], GLuint buffer);

// Makes whatever context is current on `surface` not current just before Qt destroys the surface's
// native window or buffer (the window closing, or moved to another screen when its screen goes away).
// A context left current on a destroyed drawable crashes the driver the next time any context is
// created, since creating one makes the previous context and drawable current again. `surfaceObject`
// is the surface itself (a QWindow or QOffscreenSurface); the watch ends with it.
void releaseContextBeforeSurfaceGoes(QObject& surfaceObject, QSurface& surface);
// Runs the action (on the thread that destroys the surface) when the native surface of
// `surfaceObject` (a QWindow or QOffscreenSurface) is about to go; the watch ends with it.
void whenNativeSurfaceGoes(QObject& surfaceObject, std::function<void()> action);

// Makes a context in `share`'s group for another thread to draw with, on the main thread: Qt's
// platform integration reads the screens and the display connection when it makes a context, and the
// main thread changes them as monitors come and go. The context belongs to no thread until one takes
// it with adoptContext. Null when it can't be made.
std::unique_ptr<QOpenGLContext> makeContextForThread(const QSurfaceFormat& format, QOpenGLContext* share);
// Makes a context of makeContextForThread the calling thread's; false when it belongs to a thread.
bool adoptContext(QOpenGLContext& context);

// Whether GL work may run on threads other than the GUI thread: the platform makes GL contexts
// current there, and NIMBREL_STAGE_RENDER_THREADS is not "0" (a switch for debugging). Else the main
// thread draws and builds.
bool threadsAvailable();

} // namespace stagegl
