#pragma once

#include <cstddef>

#include "shared/scene/SceneVector.h"

// One koi as the kernel reads it from a std430 storage buffer: four vec4 lanes.
struct KoiInstanceGPU {
    SceneFloat4 pose;       // u, v, heading, tail bend
    SceneFloat4 anim;       // swim phase, swim amplitude, turn bend, 1 / body length
    SceneFloat4 look;       // variety value, stretch, submerge, gulp pulse
    SceneFloat4 tileBounds; // centre x, y, half width, half height in clip coordinates
};

static_assert(sizeof(KoiInstanceGPU) == 64);
static_assert(offsetof(KoiInstanceGPU, pose) == 0);
static_assert(offsetof(KoiInstanceGPU, anim) == 16);
static_assert(offsetof(KoiInstanceGPU, look) == 32);
static_assert(offsetof(KoiInstanceGPU, tileBounds) == 48);
