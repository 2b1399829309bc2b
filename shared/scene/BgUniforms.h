#pragma once

#include <cstddef>

#include "shared/scene/SceneVector.h"

// The kernel's per-frame constant block (std140): 38 vec4 lanes, arrays with a 16-byte stride.
struct BgUniforms {
    SceneFloat4 resolutionAndTex;   // W, H, texWidth, texHeight
    SceneFloat4 timeAndFlags;       // shader time, water, horizonUv, focalX
    SceneFloat4 celestial;          // centre x, y, pulse start, pulse amplitude
    SceneFloat4 pointerAndParallax; // rawMouse x, y, parallax x, y
    SceneFloat4 dynamics;           // celestial, mist, pointer down, audio energy
    SceneFloat4 weather;            // rain, quality, wind gust, trail flag
    SceneFloat4 glowColor;          // rgb, live ripple count
    SceneFloat4 accentColor;        // rgb, rain ripple strength
    SceneFloat4 ripples[16];        // nx, ny, start on the shader clock, strength
    SceneFloat4 trail[6];           // x, y, strength, 0 (trail[0].w: flipped)
    SceneFloat4 custom[8];
};

static_assert(sizeof(BgUniforms) == 608);
static_assert(offsetof(BgUniforms, resolutionAndTex) == 0);
static_assert(offsetof(BgUniforms, timeAndFlags) == 16);
static_assert(offsetof(BgUniforms, celestial) == 32);
static_assert(offsetof(BgUniforms, pointerAndParallax) == 48);
static_assert(offsetof(BgUniforms, dynamics) == 64);
static_assert(offsetof(BgUniforms, weather) == 80);
static_assert(offsetof(BgUniforms, glowColor) == 96);
static_assert(offsetof(BgUniforms, accentColor) == 112);
static_assert(offsetof(BgUniforms, ripples) == 128);
static_assert(offsetof(BgUniforms, trail) == 384);
static_assert(offsetof(BgUniforms, custom) == 480);
