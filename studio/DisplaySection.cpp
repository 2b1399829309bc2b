#include "studio/DisplaySection.h"

#include "shared/localization/LocaleFormat.h"

#include <algorithm>
#include <cmath>

std::vector<std::string_view> backdropModePieces(std::string_view mode) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= mode.size()) {
        const std::size_t end = std::min(mode.find(':', start), mode.size());
        if (end > start) {
            pieces.push_back(mode.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

MonitorTileSize monitorTileSize(std::int64_t pixelWidth, std::int64_t pixelHeight, bool isBuiltIn,
                                std::int64_t totalMonitorCount) {
    const double divisor = pixelHeight < 2 ? 1.0 : static_cast<double>(pixelHeight);
    const double aspect = std::clamp(static_cast<double>(pixelWidth) / divisor, 1.35, 2.25);
    const double height = totalMonitorCount >= 2 ? (isBuiltIn ? 124 : 138) : (isBuiltIn ? 142 : 152);
    return {std::round(aspect * height), height};
}

MonitorPicturePlacement monitorPicturePlacement(double pictureWidth, double pictureHeight, double screenWidth,
                                                double screenHeight, double focalX) {
    const double pictureAspect =
        std::max(pictureHeight < 1 ? pictureWidth : pictureWidth / pictureHeight, 0.2);
    const double screenAspect = screenWidth / std::max(screenHeight, 1.0);
    if (pictureAspect > screenAspect) {
        const double width = pictureAspect * screenHeight;
        return {-(width - screenWidth) * focalX, 0, width, screenHeight};
    }
    const double height = screenWidth / pictureAspect;
    return {0, -(height - screenHeight) / 2, screenWidth, height};
}

std::string photoPercentText(double value, AppLanguage language) {
    return app_locale::percentText(
        language, std::isfinite(value) ? std::llround(std::clamp(value, -1e6, 1e6) * 100) : 0);
}
