#include "shared/stage/StageBackdropLevel.h"

#include <algorithm>
#include <cmath>

#include "shared/stage/MetalSharedResources.h"

GLuint StageBackdropLevel::textureFor(MetalSharedResources& resources, const StageTexture& source,
                                      bool themeShader, float viewAspect, int pixelWidth) {
    // A theme's own shader samples its backdrop as it means to (a pixel-art scene reads design pixels).
    if (!resources.mipmapsEnabled || themeShader || source == nullptr || source->width < 2 ||
        source->height < 2 || pixelWidth < 1) {
        level_.reset();
        source_.reset();
        return 0;
    }
    // Texels of the backdrop per output pixel under the kernel's cover fit.
    const double aspect = std::max(static_cast<double>(viewAspect), 1e-3);
    const double texAspect = static_cast<double>(source->width) / source->height;
    const double span = aspect > texAspect ? source->width : source->width * aspect / texAspect;
    const double density = span * 0.992 / pixelWidth;
    if (!(density > 1.25)) {
        level_.reset();
        source_.reset();
        return 0;
    }
    const int width = std::max(1, static_cast<int>(std::lround(source->width / density)));
    const int height = std::max(1, static_cast<int>(std::lround(source->height / density)));
    if (level_ == nullptr || source_ != source || level_->width != width || level_->height != height) {
        level_ = resources.filteredLevel(source, width, height);
        source_ = source;
    }
    return level_ != nullptr ? level_->id : 0;
}
