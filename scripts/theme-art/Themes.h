// The pictures of the built-in themes. Every function is a pure function of its seed.
#pragma once

#include <QImage>

#include <cstdint>

namespace art {

// Where the lake picture puts what the scene also knows about (lake UV, v upward).
struct VelmoraLayout {
    double horizonUv = 0.493;
    double moonU = 0.682;
    double moonV = 0.64;
    double moonDiscRadius = 0.072; // of the picture height
};

// 3840 x 2160 backdrops.
QImage paintVelmora(uint64_t seed, const VelmoraLayout& layout, bool panorama);
QImage paintCabin(uint64_t seed); // pixel art at 480 x 270, enlarged 8 times

// Particle atlases: 4 x 2 cells of 384 pixels (1536 x 768), transparent.
QImage paintPetalSkyAtlas(uint64_t seed);
QImage paintPetalWaterAtlas(uint64_t seed);
QImage paintEmberSkyAtlas(uint64_t seed);
QImage paintEmberWaterAtlas(uint64_t seed);

// Koi atlas: 4 x 2 cells of 384 pixels; cells 1...7 hold the species 1...7 seen from above,
// snout up, cell 8 a soft shadow. `pixelated` draws them on a coarse grid for pixel themes.
QImage paintKoiAtlas(uint64_t seed, bool pixelated);

} // namespace art
