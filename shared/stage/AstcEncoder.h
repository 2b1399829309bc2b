#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Encodes tightly packed RGBA8 pixels (first row at the top) as ASTC 4x4 LDR blocks with astcenc,
// in raster order of blocks. None when the encoder fails. Blocking; runs on the cache's worker.
std::optional<std::string> encodeAstc4x4(const std::uint8_t* rgba, int width, int height);
