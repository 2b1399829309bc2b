/*
 * Holds the changing state of one fish as plain values, with defaults that make a new record
 * usable at once. Several quantities come in pairs, a current value and a target, and code must
 * pick the right one: the adult rule reads the target size, while the sell price reads the current
 * size.
 */
#pragma once

#include <optional>
#include <string>

#include "shared/scene/KoiMood.h"

// One live fish of a scene's school, in lake UV.
struct KoiState {
    std::string id;
    std::string customName;
    int generation = 1;
    std::optional<std::string> parentId;
    double bornAt = 0;
    float mealsEaten = 0;
    float trust = 0;
    float geneticMax = 1;
    bool isLocked = false;
    float u = 0.5f, v = 0.2f;
    float heading = 0;
    float angVel = 0;
    float speed = 0;
    float targetSpeed = 0;
    float sizeScale = 1;
    float targetSizeScale = 1;
    // The species code ignores the sign: -3 and 3 both give code 3.
    float signedVariant = 1;
    float baseSubmerge = 0.3f;
    float submerge = 0.3f;
    float targetSubmerge = 0.3f;
    float swimPhase = 0;
    float swimAmp = 0;
    float targetSwimAmp = 0;
    float turnBend = 0;
    float tailBend = 0;
    float spine1U = 0, spine1V = 0, spine2U = 0, spine2V = 0, spine3U = 0, spine3V = 0;
    bool spineInitialized = false;
    float gulpPulse = 0;
    float biteProg = -1;
    float biteAnchorU = 0, biteAnchorV = 0;
    float goalU = 0.5f, goalV = 0.2f;
    float goalTimer = 0;
    // Starts at -1, which is outside any index range.
    int targetPetalIdx = -1;
    float eatCooldown = 0;
    KoiMood mood = KoiMood::calmGlide;
    float moodTimer = 0;
    float socialCooldown = 0;
    int rivalIdx = -1;
    float kickTimer = 0;
    float kickBoost = 0;
    float personalityTempo = 1;
    float chaseTimer = 0;
    float spinAccum = 0;
};
