#pragma once

#include <cstddef>

#include "shared/scene/SceneVector.h"

// One particle slot as the kernel reads it from a std430 storage buffer: four vec4 lanes.
struct ParticleInstanceGPU {
    SceneFloat4 offsetAndSize; // centre in NDC x, y; sprite width, height in pixels
    SceneFloat4 meta;          // opacity, state, sky cell, water cell
    SceneFloat4 colorAndRot;   // rgb, rotation
    SceneFloat4 phaseAndPad;   // phase, cos rotation, sin rotation, on-water flag
};

static_assert(sizeof(ParticleInstanceGPU) == 64);
static_assert(offsetof(ParticleInstanceGPU, offsetAndSize) == 0);
static_assert(offsetof(ParticleInstanceGPU, meta) == 16);
static_assert(offsetof(ParticleInstanceGPU, colorAndRot) == 32);
static_assert(offsetof(ParticleInstanceGPU, phaseAndPad) == 48);
