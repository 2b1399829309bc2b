#pragma once

#include <cstddef>

#include "shared/scene/SceneVector.h"

// The particle pass's constant block (std140): two vec4 lanes.
struct ParticleUniforms {
    SceneFloat4 resAndTime; // W, H, shader time, particle mode
    SceneFloat4 petalTint;  // rgb, particle count (set by the stage)
};

static_assert(sizeof(ParticleUniforms) == 32);
static_assert(offsetof(ParticleUniforms, resAndTime) == 0);
static_assert(offsetof(ParticleUniforms, petalTint) == 16);
