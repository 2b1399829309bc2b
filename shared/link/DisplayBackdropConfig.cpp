/*
 * Turns one screen's backdrop settings into a JSON object and back. Both directions chain field
 * helpers with &&, so the first field that fails ends the work and fails the whole record. The key
 * texts must stay the same in both functions, because a defaulted key renamed on one side would
 * not fail on reading but silently take its default.
 */
#include "shared/link/DisplayBackdropConfig.h"

using namespace linkjson;

// The chain's order is the order of the keys in the output. A NaN or infinite horizon, focal point
// or frame origin returns false and leaves `out` holding just the fields before it, so callers
// must drop it then.
bool encodeRecord(const DisplayBackdropConfig& c, ordered_json& out) {
    out = ordered_json::object();
    return put(out, "displayKey", c.displayKey) && put(out, "displayLabel", c.displayLabel) &&
           put(out, "isMain", c.isMain) && put(out, "mode", c.mode) &&
           put(out, "customPhotoName", c.customPhotoName) && put(out, "customPhotoPath", c.customPhotoPath) &&
           put(out, "photoPondEnabled", c.photoPondEnabled) &&
           put(out, "photoParticlesEnabled", c.photoParticlesEnabled) &&
           put(out, "photoHorizonUv", c.photoHorizonUv) && put(out, "photoFocalX", c.photoFocalX) &&
           put(out, "flipHorizontal", c.flipHorizontal) && put(out, "hasConnectedPond", c.hasConnectedPond) &&
           put(out, "fishOnScreenCount", c.fishOnScreenCount) && put(out, "frameOriginX", c.frameOriginX) &&
           put(out, "frameOriginY", c.frameOriginY) && put(out, "pixelWidth", c.pixelWidth) &&
           put(out, "pixelHeight", c.pixelHeight) && put(out, "isBuiltIn", c.isBuiltIn);
}

bool decodeRecord(const json& in, DisplayBackdropConfig& c) {
    // A default-constructed record supplies the fallbacks, so changing a default in the struct
    // also changes what a missing or null field reads as.
    const DisplayBackdropConfig d;
    return in.is_object() && required(in, "displayKey", c.displayKey) &&
           required(in, "displayLabel", c.displayLabel) && defaulted(in, "isMain", c.isMain, d.isMain) &&
           defaulted(in, "mode", c.mode, d.mode) &&
           defaulted(in, "customPhotoName", c.customPhotoName, d.customPhotoName) &&
           defaulted(in, "customPhotoPath", c.customPhotoPath, d.customPhotoPath) &&
           defaulted(in, "photoPondEnabled", c.photoPondEnabled, d.photoPondEnabled) &&
           defaulted(in, "photoParticlesEnabled", c.photoParticlesEnabled, d.photoParticlesEnabled) &&
           defaulted(in, "photoHorizonUv", c.photoHorizonUv, d.photoHorizonUv) &&
           defaulted(in, "photoFocalX", c.photoFocalX, d.photoFocalX) &&
           defaulted(in, "flipHorizontal", c.flipHorizontal, d.flipHorizontal) &&
           defaulted(in, "hasConnectedPond", c.hasConnectedPond, d.hasConnectedPond) &&
           defaulted(in, "fishOnScreenCount", c.fishOnScreenCount, d.fishOnScreenCount) &&
           defaulted(in, "frameOriginX", c.frameOriginX, d.frameOriginX) &&
           defaulted(in, "frameOriginY", c.frameOriginY, d.frameOriginY) &&
           defaulted(in, "pixelWidth", c.pixelWidth, d.pixelWidth) &&
           defaulted(in, "pixelHeight", c.pixelHeight, d.pixelHeight) &&
           defaulted(in, "isBuiltIn", c.isBuiltIn, d.isBuiltIn);
}
