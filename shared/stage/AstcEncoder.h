#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Asked before each piece of an encode; false ends it early (the encode then gives none).
using EncodeProceed = std::function<bool()>;

// Encodes tightly packed RGBA8 pixels (first row at the top) as ASTC 4x4 LDR blocks with astcenc,
// in raster order of blocks. The picture is encoded in strips of block rows, with `proceed` (when
// given) asked before each strip, so that a quit never waits for more than one strip. None when the
// encoder fails or `proceed` said no. Blocking; runs on the cache's worker.
std::optional<std::string> encodeAstc4x4(const std::uint8_t* rgba, int width, int height,
                                         const EncodeProceed& proceed = {});

// The pixel rows of one strip of an encode (a whole number of block rows).
inline constexpr int kAstcStripRows = 64;

// The texture cache file of a decoded picture (tightly packed RGBA8): the full-size picture, then
// each smaller mip level, each as a header and its ASTC blocks. None when the encoder fails or
// `proceed` said no (it is asked before each strip of every level).
std::optional<std::string> astcCacheFile(const std::uint8_t* pixels, int width, int height,
                                         const EncodeProceed& proceed = {});
