#pragma once

#include "shared/scene/SceneVector.h"

// How the stage's view covers the backdrop texture: lake UV = (screen - 0.5) * scale + center +
// parallaxShift.
struct CoverUvMapping {
    SceneFloat2 scale{1, 1};
    SceneFloat2 center{0.5f, 0.5f};
    SceneFloat2 parallaxShift{0, 0};
};
