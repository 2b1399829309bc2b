#include "shared/stage/StagePacing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace StagePacing {

bool isSoftwareRenderer(std::string_view glRenderer) {
    std::string lower(glRenderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view name : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swiftshader"}) {
        if (lower.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

StageScreenMetrics screenMetrics(const StageScreenInfo& screen) {
    StageScreenMetrics metrics;
    if (!screen.hasDisplayNumber || screen.widthMm <= 50 || screen.heightMm <= 50) {
        return metrics;
    }
    const float diagonal = static_cast<float>(std::hypot(screen.widthMm, screen.heightMm) / 25.4);
    metrics.diagonalInches = diagonal;
    constexpr float reference = 16.19f;
    if (std::fabs(diagonal - reference) < 0.85f) {
        return metrics;
    }
    if (diagonal <= reference) {
        metrics.displayInchScale =
            std::max(std::min(std::pow(reference / std::max(diagonal, 11.0f), 0.14f), 1.06f), 0.92f);
        return metrics;
    }
    const float width = static_cast<float>(screen.frameWidth);
    const float height = static_cast<float>(screen.frameHeight);
    const float aspect = height < 1 ? width : width / height;
    const float a = aspect > 1.68f ? 1.14f : 1.0f;
    const float t = diagonal / reference;
    const bool lowDensity = screen.backingScale < 1.5;
    metrics.displayInchScale =
        std::min(std::min(std::pow(t, 0.18f), 1.18f) * a * (lowDensity ? 1.12f : 1.0f), 1.48f);
    metrics.koiScreenScale = std::min(a * std::min(std::pow(t, 0.16f), 1.15f), 1.34f);
    metrics.isNonRetinaLargeDisplay = lowDensity && diagonal >= 21;
    return metrics;
}

double renderScale(std::string_view qualityTier, bool isScreenSaverMode, double backingScale,
                   double viewWidth, double viewHeight) {
    const double backing = std::max(backingScale, 1.0);
    const double maxDim = std::max({viewWidth, viewHeight, 1.0});
    double cap = std::min(backing, 2.0);
    double target = 0;
    if (qualityTier == "eco") {
        cap = backing > 1.5 ? 1.0 : 0.85;
        target = 1440 / maxDim;
    } else if (qualityTier == "balanced") {
        target = 1920 / maxDim;
    } else if (qualityTier == "high") {
        target = 2560 / maxDim;
    } else {
        target = (isScreenSaverMode || maxDim >= 1800 ? 3840 : 2048) / maxDim;
    }
    return std::max(std::min(cap, target), 0.5);
}

StagePixelSize drawableSize(double viewWidth, double viewHeight, double scale) {
    return {std::max(static_cast<int>(std::round(viewWidth * scale)), 2),
            std::max(static_cast<int>(std::round(viewHeight * scale)), 2)};
}

float qualityDetail(std::string_view qualityTier, bool isLowPowerOrHot, bool backgroundThrottled,
                    bool windowCoveredByDesktopWindows) {
    if (isLowPowerOrHot || qualityTier == "eco") {
        return 0;
    }
    if (backgroundThrottled || windowCoveredByDesktopWindows) {
        return 0.45f;
    }
    return 1;
}

float nominalFramesPerSecond(double maximumFramesPerSecond, std::optional<double> modeRefreshRate) {
    float fps = maximumFramesPerSecond >= 61 ? static_cast<float>(maximumFramesPerSecond) : 60.0f;
    if (modeRefreshRate && std::isfinite(*modeRefreshRate) && *modeRefreshRate >= 24) {
        fps = std::max(fps, std::round(static_cast<float>(*modeRefreshRate)));
    }
    return fps;
}

namespace {

// fps divided by a whole number n (half the rate when n < 2), at least the floor.
float divided(float fps, float n, float floor) {
    const float c = n >= 2 ? fps / n : fps * 0.5f;
    return std::max(c, floor);
}

} // namespace

StageFrameRateRange frameRateRange(float fps, const StagePacingState& state) {
    if (state.qualityTier == "eco" && state.lowPowerPace) {
        // The software renderer's pace: the refresh rate's slowest whole fraction of 20 or more frames.
        const float preferred = fps / std::max(std::floor(fps / 20), 2.0f);
        return {20, std::max(std::ceil(preferred), 30.0f), preferred};
    }
    if (state.qualityTier == "eco" || state.isLowPowerOrHot) {
        const float v = state.isLowPowerOrHot ? 24.0f : 30.0f;
        const float n = std::max(std::round(fps / v), 2.0f);
        const float preferred = std::max(std::round(fps / n), 24.0f);
        return {20, std::max(std::ceil(preferred), 30.0f), preferred};
    }
    if (state.backgroundThrottled || state.windowCoveredByDesktopWindows) {
        const float preferred = divided(fps, std::round(fps / 25), 24);
        return {20, std::ceil(preferred), preferred};
    }
    if (state.isCalmIdle && !state.isScreenSaverMode) {
        const float preferred = divided(fps, std::round(fps / (state.isPixelTheme ? 25.0f : 30.0f)), 24);
        return {24, std::ceil(preferred), preferred};
    }
    if (!state.isScreenSaverMode && fps > 62) {
        const float preferred = divided(fps, std::ceil(fps / 60), 36);
        return {30, std::max(std::ceil(preferred), 60.0f), preferred};
    }
    if (fps <= 100) {
        return {30, fps, fps};
    }
    const float n = std::max(std::round(fps / 72), 2.0f);
    return {48, fps, std::round(fps / n)};
}

float frameStep(double nominal, double sinceLastFrame) {
    const float d = nominal < 0.05 ? static_cast<float>(std::max(nominal, 1.0 / 240)) : 0.05f;
    const float measured = sinceLastFrame > 0 ? static_cast<float>(sinceLastFrame) : d;
    if (std::fabs(measured - d) < 0.35f * d) {
        return 0.18f * measured + 0.82f * d;
    }
    return std::min(std::max(measured, 0.004166667f), 2 * d);
}

StagePixelSize purgeTarget(double viewWidth, double viewHeight, bool saverBlackoutActive,
                           bool windowOccluded) {
    if (saverBlackoutActive) {
        return {64, 64};
    }
    const double aspect = std::clamp(viewHeight < 1 ? viewWidth : viewWidth / viewHeight, 0.5, 3.2);
    const int height = windowOccluded ? 320 : 540;
    return {std::max(static_cast<int>(std::round(aspect * height)), 64), height};
}

bool purgeShrinks(StagePixelSize current, StagePixelSize target) {
    return current.width > 1.15 * target.width || current.height > 1.15 * target.height;
}

StageClockLayout clockLayout(double width, double height, float diagonalInches, double topInset,
                             double leftInset) {
    StageClockLayout layout;
    double s = std::max(height / 967, 0.85);
    if (diagonalInches > 21) {
        const double g = std::min(std::pow(diagonalInches / 16.19, 0.2), 1.22);
        s = std::min(s * g, 2.4);
    } else {
        s = std::min(s, 2.4);
    }
    layout.scale = s;
    const double top = std::max(topInset, 26.0) + std::max(std::round(height * 0.045), 28.0);
    const double containerHeight = std::round(112 * s);
    layout.container = {std::round(leftInset + width * 0.048),
                        std::max(std::round(height - containerHeight - top), 24.0), std::round(340 * s),
                        containerHeight};
    layout.timeFontSize = std::round(72 * s);
    layout.dateFontSize = std::max(std::round(13 * s), 12.0);
    layout.shadowLabel = {std::round(2 * s), std::round(24 * s), std::round(336 * s), std::round(82 * s)};
    layout.timeLabel = {0, std::round(26 * s), std::round(336 * s), std::round(82 * s)};
    layout.dateLabel = {std::round(4 * s), std::round(4 * s), std::round(332 * s), std::round(22 * s)};
    return layout;
}

StageClockLayout clockLayoutClearOf(double width, double height, float diagonalInches, double topInset,
                                    const std::vector<StageRect>& icons) {
    // A little room between an icon's cell and the clock's figures.
    constexpr double margin = 8;
    const auto box = [height](const StageRect& container) {
        return StageRect{container.x, height - container.y - container.height, container.width,
                         container.height};
    };
    const auto overlapping = [&icons](const StageRect& clock) {
        std::vector<StageRect> found;
        for (const StageRect& icon : icons) {
            if (icon.x < clock.x + clock.width + margin && icon.x + icon.width + margin > clock.x &&
                icon.y < clock.y + clock.height + margin && icon.y + icon.height + margin > clock.y) {
                found.push_back(icon);
            }
        }
        return found;
    };
    // Down past the icons in its way, as long as it moves (it stops at the bottom edge).
    double inset = topInset;
    StageClockLayout layout = clockLayout(width, height, diagonalInches, inset);
    for (std::vector<StageRect> in = overlapping(box(layout.container)); !in.empty();
         in = overlapping(box(layout.container))) {
        double below = inset;
        for (const StageRect& icon : in) {
            below = std::max(below, icon.y + icon.height);
        }
        const StageClockLayout lower = clockLayout(width, height, diagonalInches, below);
        if (below <= inset || lower.container.y >= layout.container.y) {
            double right = 0;
            for (const StageRect& icon : icons) {
                right = std::max(right, icon.x + icon.width);
            }
            return clockLayout(width, height, diagonalInches, topInset, right);
        }
        inset = below;
        layout = lower;
    }
    return layout;
}

double bannerTextRoom(double contentWidth) {
    return std::max(contentWidth - 40 - 32, 1.0);
}

StageRect bannerFrame(double textWidth, double contentWidth, int lineCount, double lineHeight) {
    const double width = std::min(std::ceil(textWidth + 32), contentWidth - 40);
    return {std::round((contentWidth - width) * 0.5), 34, width,
            36 + std::ceil(std::max(lineCount - 1, 0) * lineHeight)};
}

} // namespace StagePacing
