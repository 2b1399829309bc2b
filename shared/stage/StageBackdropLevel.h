#pragma once

#include <QtGui/qopengl.h>

#include <memory>
#include <optional>

#include "shared/stage/StageGL.h"
#include "shared/stage/StagePacing.h"

class MetalSharedResources;

// The backdrop the default scene samples for an output of a given size. A compute kernel samples
// level 0 only, so a backdrop with well over one texel per output pixel is replaced by its filtered
// level at the output's density (made once per backdrop and size): drawn smaller than its size, it
// shows no aliasing. Used on one thread, with a context of the share group current.
class StageBackdropLevel {
public:
    // The texture to bind in the backdrop's place for an output `pixelWidth` wide showing a view of
    // `viewAspect` (width / height) under the kernel's cover fit; 0 means the backdrop itself (also
    // under a theme's own shader, which samples its backdrop as it means to).
    GLuint textureFor(MetalSharedResources& resources, const StageTexture& backdrop, bool themeShader,
                      float viewAspect, int pixelWidth);
    // A level of `backdrop` made elsewhere, which textureFor binds while it is of the size it wants.
    void offer(const StageTexture& backdrop, const StageTexture& level);
    // The size of the level textureFor binds for those inputs; none when it binds the backdrop itself.
    static std::optional<StagePixelSize> levelSize(const MetalSharedResources& resources,
                                                   const StageTexture& backdrop, bool themeShader,
                                                   float viewAspect, int pixelWidth);

private:
    StageTexture level_;
    StageTexture source_;
    std::weak_ptr<const StageTextureObject> offered_;
};
