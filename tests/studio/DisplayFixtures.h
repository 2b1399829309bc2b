#pragma once

#include "shared/link/DisplayBackdropConfig.h"

#include <cstdint>
#include <string>
#include <utility>

// A display of a fixture snapshot: its key, label, left edge, kind, pixel size and backdrop mode.
inline DisplayBackdropConfig fixtureDisplay(std::string key, std::string label, double originX, bool isMain,
                                            bool isBuiltIn, std::int64_t pixelWidth, std::int64_t pixelHeight,
                                            std::string mode = "auto_panorama") {
    DisplayBackdropConfig config;
    config.displayKey = std::move(key);
    config.displayLabel = std::move(label);
    config.frameOriginX = originX;
    config.isMain = isMain;
    config.isBuiltIn = isBuiltIn;
    config.pixelWidth = pixelWidth;
    config.pixelHeight = pixelHeight;
    config.mode = std::move(mode);
    return config;
}
