#pragma once

#include "shared/localization/AppLanguage.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Pure geometry and records of the settings tab's display section. Any thread.

// The pieces of a backdrop mode between its ":", empty pieces dropped ("scene::a:primary" gives
// "scene", "a", "primary"); they point into `mode`.
std::vector<std::string_view> backdropModePieces(std::string_view mode);

// Lower-case extensions of the files that count as photos.
inline constexpr std::array<std::string_view, 10> kPhotoFileExtensions = {
    "jpg", "jpeg", "png", "heic", "heif", "webp", "tiff", "tif", "bmp", "gif"};

// The screen of a display unit, in points.
struct MonitorTileSize {
    double width = 0;
    double height = 0;

    bool operator==(const MonitorTileSize&) const = default;
};

// A unit's screen from its display's pixel aspect (held within 1.35 ... 2.25; a height below 2 counts
// as 1), whether it is built in and how many displays the arrangement shows. The width is rounded to
// whole points, halves away from zero.
MonitorTileSize monitorTileSize(std::int64_t pixelWidth, std::int64_t pixelHeight, bool isBuiltIn,
                                std::int64_t totalMonitorCount);

// Where a picture is drawn inside a screen, relative to the screen's top-left corner; the screen
// cuts off the rest.
struct MonitorPicturePlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const MonitorPicturePlacement&) const = default;
};

// A picture wider than the screen fills its height and is moved sideways by `focalX` of its overflow
// (0 shows its left edge, 1 its right edge); any other fills the width and is centred vertically.
MonitorPicturePlacement monitorPicturePlacement(double pictureWidth, double pictureHeight, double screenWidth,
                                                double screenHeight, double focalX);

// The percentage a photo slider shows: the value x 100 rounded, halves away from zero, with the
// percent sign as `language` writes it.
std::string photoPercentText(double value, AppLanguage language);

// One entry of a display's backdrop mode menu.
struct BackdropModeMenuEntry {
    enum class Kind {
        setMode = 1, // sets `mode`
        pickPhoto,   // opens the photo panel for the display
        divider,
    };
    Kind kind = Kind::setMode;
    std::string title;
    std::string mode;

    bool operator==(const BackdropModeMenuEntry&) const = default;
};
