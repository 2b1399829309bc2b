#include "shared/stage/StageBackdropLevel.h"

#include <algorithm>
#include <cmath>

#include "shared/stage/MetalSharedResources.h"

std::optional<StagePixelSize> StageBackdropLevel::levelSize(const MetalSharedResources& resources,
                                                            const StageTexture& source, bool themeShader,
                                                            float viewAspect, int pixelWidth) {
    // A theme's own shader samples its backdrop as it means to (a pixel-art scene reads design pixels).
    if (!resources.mipmapsEnabled || themeShader || source == nullptr || source->width < 2 ||
        source->height < 2 || pixelWidth < 1) {
        return std::nullopt;
    }
    // Texels of the backdrop per output pixel under the kernel's cover fit.
    const double aspect = std::max(static_cast<double>(viewAspect), 1e-3);
    const double texAspect = static_cast<double>(source->width) / source->height;
    const double span = aspect > texAspect ? source->width : source->width * aspect / texAspect;
    const double density = span * 0.992 / pixelWidth;
    if (!(density > 1.25)) {
        return std::nullopt;
    }
    return StagePixelSize{std::max(1, static_cast<int>(std::lround(source->width / density))),
                          std::max(1, static_cast<int>(std::lround(source->height / density)))};
}

void StageBackdropLevel::offer(const StageTexture& backdrop, const StageTexture& level) {
    // Taken once while its backdrop is drawn: a level of another size made here since stays. After
    // another backdrop (a switch back to a theme whose assets are cached) it is taken again.
    if (level == nullptr || backdrop == nullptr || (level == offered_.lock() && backdrop == source_)) {
        return;
    }
    offered_ = level;
    level_ = level;
    source_ = backdrop;
}

GLuint StageBackdropLevel::textureFor(MetalSharedResources& resources, const StageTexture& source,
                                      bool themeShader, float viewAspect, int pixelWidth) {
    const std::optional<StagePixelSize> size =
        levelSize(resources, source, themeShader, viewAspect, pixelWidth);
    if (!size) {
        level_.reset();
        source_.reset();
        return 0;
    }
    if (level_ == nullptr || source_ != source || level_->width != size->width ||
        level_->height != size->height) {
        level_ = resources.filteredLevel(source, size->width, size->height);
        source_ = source;
    }
    return level_ != nullptr ? level_->id : 0;
}
