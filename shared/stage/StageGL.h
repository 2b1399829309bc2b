#pragma once

#include <QtGui/qopengl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "shared/stage/StageTileBins.h"

class QObject;
class QOpenGLFunctions_4_3_Core;
class QSurface;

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

namespace stagegl {
// A uniform location per tile-list program, none found yet.
constexpr std::array<GLint, kTileListPrograms> unsetLocations() {
    std::array<GLint, kTileListPrograms> locations{};
    locations.fill(-1);
    return locations;
}
} // namespace stagegl

// One linked compute program with the "render_stage_kernel" entry. The default scene also comes as
// programs that draw listed tiles only (workgroup i draws the tile named by entry tileListBase + i of
// the tile bins), one per list of StageTileBins, each without the code that can't reach its tiles:
// koi and particles, then also ripples, trail and bites, the water or the sky, and the mist; all are 0 for
// other sources.
struct StagePipelineObject {
    GLuint program = 0;
    GLuint tileListPrograms[kTileListPrograms] = {};
    std::array<GLint, kTileListPrograms> tileListBaseLocations = stagegl::unsetLocations();
    std::uint64_t generation = 0;
    ~StagePipelineObject();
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

// Makes whatever context is current on `surface` not current just before Qt destroys the surface's
// native window or buffer (the window closing, or moved to another screen when its screen goes away).
// A context left current on a destroyed drawable crashes the driver the next time any context is
// created, since creating one makes the previous context and drawable current again. `surfaceObject`
// is the surface itself (a QWindow or QOffscreenSurface); the watch ends with it.
void releaseContextBeforeSurfaceGoes(QObject& surfaceObject, QSurface& surface);

} // namespace stagegl
