#pragma once

#include "shared/link/LinkJSON.h"

#include <cstdint>
#include <string>

// Backdrop settings and geometry of one connected screen; identified by `displayKey`. The reader
// requires the key and the label and gives every other missing or null field its default below.
struct DisplayBackdropConfig {
    std::string displayKey;
    std::string displayLabel;
    bool isMain = false;
    std::string mode = "auto_panorama";
    std::string customPhotoName;
    std::string customPhotoPath;
    bool photoPondEnabled = true;
    bool photoParticlesEnabled = true;
    double photoHorizonUv = 0.46;
    double photoFocalX = 0.5;
    bool flipHorizontal = false;
    bool hasConnectedPond = false;
    std::int64_t fishOnScreenCount = 0;
    double frameOriginX = 0;
    double frameOriginY = 0;
    // Point sizes, not pixels.
    std::int64_t pixelWidth = 1920;
    std::int64_t pixelHeight = 1080;
    bool isBuiltIn = false;

    bool operator==(const DisplayBackdropConfig&) const = default;
};

bool encodeRecord(const DisplayBackdropConfig& config, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, DisplayBackdropConfig& out);
