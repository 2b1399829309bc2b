#pragma once

#include <optional>
#include <string_view>
#include <vector>

// Pure rules of a desktop stage: how many pixels and frames it spends, its frame steps, the size of
// its drawables while halted, and the layout of its clock. Every function depends on its arguments
// only, so the tables can be checked without a screen.

// What a stage needs to know of its screen.
struct StageScreenInfo {
    bool hasDisplayNumber = false; // the screen's RandR output is known
    double widthMm = 0;            // physical size, 0 when unknown
    double heightMm = 0;
    double frameWidth = 0; // logical pixels
    double frameHeight = 0;
    double backingScale = 1;               // device pixels per logical pixel
    double maximumFramesPerSecond = 60;    // the screen's refresh rate as reported
    std::optional<double> modeRefreshRate; // the current mode's refresh rate, when it can be read
    double topInset = 0;                   // panels along the top edge (geometry top to available top)
};

struct StageScreenMetrics {
    bool isNonRetinaLargeDisplay = false;
    float diagonalInches = 16.19f;
    float displayInchScale = 1;
    float koiScreenScale = 1;
    bool operator==(const StageScreenMetrics&) const = default;
};

struct StagePixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const StagePixelSize&) const = default;
};

struct StageFrameRateRange {
    float minimum = 0;
    float maximum = 0;
    float preferred = 0;
    bool operator==(const StageFrameRateRange&) const = default;
};

// A rectangle in the content's coordinates, origin at the bottom left, in logical pixels.
struct StageRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const StageRect&) const = default;
};

// Frames and font sizes of the desktop clock.
struct StageClockLayout {
    double scale = 1;
    StageRect container;
    StageRect shadowLabel; // inside the container
    StageRect timeLabel;
    StageRect dateLabel;
    double timeFontSize = 0;
    double dateFontSize = 0;
    bool operator==(const StageClockLayout&) const = default;
};

// What the frame-rate rules read of a stage.
struct StagePacingState {
    std::string_view qualityTier = "ultra4k";
    bool isLowPowerOrHot = false;
    // The engine asks for the low-power pace of the eco tier (its tier on a software renderer): the
    // refresh rate's slowest whole fraction of at least 20 frames per second.
    bool lowPowerPace = false;
    bool backgroundThrottled = false;
    bool windowCoveredByDesktopWindows = false;
    bool isCalmIdle = false;
    bool isScreenSaverMode = false;
    bool isPixelTheme = false; // the cartridge id contains "pixel-"
};

namespace StagePacing {

// Whether a GL_RENDERER string names a renderer that runs on the CPU (Mesa's llvmpipe and softpipe,
// the classic software rasterizer, SwiftShader).
bool isSoftwareRenderer(std::string_view glRenderer);

// The physical diagonal and the scene scales of a screen.
StageScreenMetrics screenMetrics(const StageScreenInfo& screen);

// Drawable pixels per logical pixel for a view of viewWidth x viewHeight.
double renderScale(std::string_view qualityTier, bool isScreenSaverMode, double backingScale,
                   double viewWidth, double viewHeight);

// The drawable for a view at a render scale: at least 2 x 2.
StagePixelSize drawableSize(double viewWidth, double viewHeight, double scale);

// The scene's quality detail (0, 0.45 or 1).
float qualityDetail(std::string_view qualityTier, bool isLowPowerOrHot, bool backgroundThrottled,
                    bool windowCoveredByDesktopWindows);

// The refresh rate the rules pace against: at least 60, the mode's rate when it is 24 or more.
float nominalFramesPerSecond(double maximumFramesPerSecond, std::optional<double> modeRefreshRate);

// The display link's preferred range for a stage on a display of fps frames per second.
StageFrameRateRange frameRateRange(float fps, const StagePacingState& state);

// The time step of one tick: nominal is the link's period, sinceLastFrame the time since the last
// tick's target (<= 0 when there was none).
float frameStep(double nominal, double sinceLastFrame);

// The drawable a halted stage shrinks to.
StagePixelSize purgeTarget(double viewWidth, double viewHeight, bool saverBlackoutActive,
                           bool windowOccluded);

// Whether a drawable of `current` size is worth shrinking to `target` (more than 15 % larger).
bool purgeShrinks(StagePixelSize current, StagePixelSize target);

// The clock's layout in a content of width x height with that diagonal and top inset; `leftInset`
// is kept free at the left edge (another program's desktop icons drawn over the stage there).
StageClockLayout clockLayout(double width, double height, float diagonalInches, double topInset,
                             double leftInset = 0);
// The clock's layout (as above) kept clear of `icons` (another program's desktop icons drawn over
// the stage, in a top-left origin): below the top inset and every icon that would lie over it, or,
// where there is no room left below, to the right of all of them.
StageClockLayout clockLayoutClearOf(double width, double height, float diagonalInches, double topInset,
                                    const std::vector<StageRect>& icons);

// The widest line a banner's text may take in a content of that width.
double bannerTextRoom(double contentWidth);
// The banner's frame for text whose widest line measures textWidth, in `lineCount` lines of
// `lineHeight`, in a content of that width.
StageRect bannerFrame(double textWidth, double contentWidth, int lineCount = 1, double lineHeight = 20);

// Seconds from a halt to the drawable purge.
inline constexpr double purgeDelaySeconds = 1.15;

} // namespace StagePacing
