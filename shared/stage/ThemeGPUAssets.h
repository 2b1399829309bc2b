#pragma once

#include <string>

#include "shared/stage/StageGL.h"

// The textures and pipeline a stage binds for its theme. No texture is ever null: a missing or
// unreadable picture is the shared opaque black texture.
struct ThemeGPUAssets {
    std::string themeId;
    StageTexture bgTexture;              // texture unit 1
    StageTexture skyAtlasTexture;        // unit 2
    StageTexture waterAtlasTexture;      // unit 3
    StageTexture underwaterAtlasTexture; // unit 4
    StagePipeline computePipeline;
    bool isUsingCustomShaderPipeline = false;
    // The backdrop's filtered level that one stage's frames sample in its place (StageBackdropLevel),
    // made off the frame path for that stage's frames; null: the stage's renderer makes it.
    StageTexture backdropLevel;
};
