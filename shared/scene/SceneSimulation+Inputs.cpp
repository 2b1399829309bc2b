/*
 * Turns pointer events, named effects, music notes, script actions and photo framing into changes
 * of the scene's state. A pointer event reaches the theme script first, then handlePointer sorts
 * it into feeding, startling or touchWater, which makes the ripples, particle pushes, koi
 * reactions and sounds. Positions arrive in screen coordinates and are converted to lake UV for
 * hit tests, where v grows upwards and water lies at or below horizonUv. Ripples and sounds from
 * the pointer keep the screen position.
 */
#include <algorithm>
#include <cmath>

#include "shared/scene/SceneSimulation.h"

void SceneSimulation::stampInteraction() {
    lastInteractiveSimTime = simTimeSec;
    isCalmIdle = false;
}

// The x passes through mirrored here and again on the way back in scriptTriggerRipple,
// scriptSpawnParticles and scriptPlaySound, so the two directions have to change together.
void SceneSimulation::scriptPointer(float x, float y, bool down, std::string_view kind) {
    if (sandbox) {
        sandbox->invokePointer(mirrored(x), y, down, kind);
    }
}

void SceneSimulation::handlePointer(bool isDown, std::string_view kind, float nx, float ny, float viewWidth,
                                    float viewHeight) {
    // A point that is not a number would stay in the pointer state and the uniforms for good.
    if (!std::isfinite(nx) || !std::isfinite(ny)) {
        return;
    }
    isPointerDown = isDown;
    scriptPointer(nx, ny, isDown, kind);

    // The script has already seen the leave. prevPointer keeps the last position before it, so the
    // next event measures its movement from there.
    if (kind == "leave") {
        pointerInsideStage = false;
        isPointerDown = false;
        waterHoldDuration = 0;
        waterCalmHoverTime = 0;
        return;
    }

    pointerInsideStage = true;
    // Distance since the previous event in screen units, not divided by time. The thresholds below
    // therefore depend on how often events arrive.
    const float m = std::hypot(nx - prevPointer.x, ny - prevPointer.y);
    // A pointer that merely jitters, by 0.002 or less, does not end the calm idle state.
    if (isDown || kind == "down" || kind == "rightDown" || m > 0.002f) {
        stampInteraction();
    }
    // A move of 0.02 adds 0.3; the sum is capped at 1.
    pointerVelocity = std::min(pointerVelocity + 15 * m, 1.0f);
    prevPointer = rawMouse = {nx, ny};

    const SceneFloat2 p = screenToLakeUV(nx, ny, viewWidth, viewHeight);
    // The tree swallows presses and clears the hold, but movement and pointer velocity have been
    // recorded by now, so leaving the tree does not look like a jump.
    if (isOverTreeArea(p.x, p.y)) {
        isPointerDown = false;
        waterHoldDuration = 0;
        return;
    }

    const bool overWater = cartridge.waterEnabled && p.y <= cartridge.horizonUv;
    // Faster moves add effects in steps. At m = 0.02 the push is 0.0036 and the skim sound 0.36,
    // with no fright; at m = 0.05 the push is capped at 0.0075, the skim is 0.9 and nearby koi are
    // startled.
    if (overWater && m > 0.0015f) {
        pushParticles(p.x, p.y, 0.068f, std::min(0.18f * m, 0.0075f));
        if (m > 0.012f) {
            emit("skim", nx, ny, std::min(18 * m, 1.0f), true);
        }
        if (m > 0.042f && koiCount > 0) {
            waterCalmHoverTime = 0;
            startleKoiNear(p.x, p.y);
        }
    }

    // Feeds directly and returns, so a right press makes no ripple through touchWater.
    if (kind == "rightDown") {
        if (overWater && koiCount > 0) {
            spawnFoodPellets(5, p.x, p.y, viewWidth, viewHeight);
        }
        return;
    }
    if (kind == "down") {
        pointerVelocity = std::max(pointerVelocity, 0.65f);
        waterHoldDuration = 0;
        nextHoldPelletSimTime = simTimeSec + 0.26;
        if (overWater && koiCount > 0) {
            // A second press 0.03 to 0.36 seconds after the first and within 0.045 of it counts as
            // a double click: it drops food instead of touching the water again. The lower bound
            // ignores a near-simultaneous repeat of one press.
            const double e = simTimeSec - lastWaterClickSimTime;
            const float c = std::hypot(nx - lastWaterClickPos.x, ny - lastWaterClickPos.y);
            lastWaterClickSimTime = simTimeSec;
            lastWaterClickPos = {nx, ny};
            if (e > 0.03 && e < 0.36 && c < 0.045f) {
                // Resetting the stamp makes a third click start a new pair. After clicks at 10.0
                // and 10.2, one at 10.4 measures 20.4 seconds and touches the water.
                lastWaterClickSimTime = -10;
                spawnFoodPellets(5, p.x, p.y, viewWidth, viewHeight);
                return;
            }
        }
        touchWater(false, nx, ny, viewWidth, viewHeight);
        return;
    }
    if (kind == "up") {
        waterHoldDuration = 0;
        return;
    }
    // Drags stop touching the water once the hold reaches 0.26; down, up and leave set it back to
    // 0.
    if (isDown && m > 0.004f && waterHoldDuration < 0.26f) {
        touchWater(true, nx, ny, viewWidth, viewHeight);
    }
}

// Covers everything above a limit just under the horizon, plus a slightly lower band on one side
// of the stage. With water and a horizon of 0.5 the limit is 0.496, so v = 0.48 counts where
// mirrored u is 0.3 but not where it is 0.7.
bool SceneSimulation::isOverTreeArea(float u, float v) const {
    if (!hasSwayingSakuraTree) {
        return false;
    }
    const float limit = cartridge.waterEnabled ? cartridge.horizonUv - 0.004f : 0.489f;
    if (v > limit) {
        return true;
    }
    return v > 0.468f && mirrored(u) < 0.455f;
}

void SceneSimulation::touchWater(bool isDrag, float nx, float ny, float viewWidth, float viewHeight) {
    const double now = uptime();
    // Drags are limited to one per 0.16 seconds of uptime, not simulated time. A press skips the
    // test but sets the stamp, so a drag right after it is dropped as well.
    if (isDrag && now - lastDragNoteStamp < 0.16) {
        return;
    }
    lastDragNoteStamp = now;

    const SceneFloat2 p = screenToLakeUV(nx, ny, viewWidth, viewHeight);
    const float u = p.x, v = p.y;
    if (isOverTreeArea(u, v)) {
        return;
    }
    const bool water = cartridge.waterEnabled;
    // Without water the horizon becomes -1, which lets the moon test below pass for v at any
    // height on the stage.
    const float hw = water ? cartridge.horizonUv : -1.0f;
    const auto& moon = cartridge.celestialCenter;
    // Scaling the horizontal difference by the aspect makes the hit area a circle on the texture
    // rather than an ellipse.
    const float dm = std::hypot((u - moon[0]) * textureAspect(), v - moon[1]);

    if (!isDrag && cartridge.celestialEnabled && v > hw && dm < cartridge.celestialRadius) {
        moonPulseStartSimTime = simTimeSec;
        moonPulseAmp = 1;
        if (water) {
            // The answering ripple sits in the water under the moon, at 0.62 of the horizon
            // height: v = 0.31 for a horizon of 0.5.
            SceneFloat2 r = lakeUVToScreen(moon[0], 0.62f * cartridge.horizonUv, viewWidth, viewHeight);
            addRipple(true, r.x, r.y, 0.92f);
        }
        if (!isMoonSakuraStage) {
            spawnBreezeBurst(5, moon[0] - 0.16f, std::min(moon[1] + 0.18f, 0.96f), 0.24f, 0.1f, 0.22f);
        }
        // Raises the target to at least 0.45 and holds it to 0.9. The outer min also lowers a
        // target that was already above the cap.
        audioEnergyTarget = std::min(std::max(audioEnergyTarget, 0.45f), 0.9f);
        emit("moon", nx, ny, 1, false);
        return;
    }

    // A strip of 0.012 above the horizon still counts as water, so a touch right on the waterline
    // is not lost.
    if (!water || v > hw + 0.012f) {
        if (isDrag || hasSwayingSakuraTree) {
            return;
        }
        spawnBreezeBurst(3, u - 0.02f, v + 0.02f, 0.07f, 0.04f, 0.06f);
        if (!water) {
            addRipple(true, nx, ny, 0.72f);
        }
        return;
    }

    // Runs from 0 at the horizon to 1 at v = 0: with hw = 0.5, v = 0.2 gives 0.6. The strip above
    // the horizon clamps to 0. The sound event carries this as its value.
    const float depth = std::clamp((hw - v) / std::max(hw, 0.1f), 0.0f, 1.0f);
    addRipple(true, nx, ny, isDrag ? 0.48f : 0.85f);
    pushParticles(u, v, isDrag ? 0.065f : 0.09f, isDrag ? 0.006f : 0.01f);

    if (!isDrag && koiCount > 0) {
        const float hK = std::max(cartridge.horizonUv, 0.16f);
        const float aspect = textureAspect();
        for (KoiState& fish : koiSchool) {
            // Taking the stretch halfway between touch and fish gives one vertical scale for the
            // whole distance between them.
            const float stretch = koiVerticalStretch(0.5f * (v + fish.v));
            const float du = (fish.u - u) * aspect;
            const float dv = (fish.v - v) * stretch;
            const float distance = std::hypot(du, dv);
            // Within 0.065 a koi flees whatever its trust; below a trust of 0.48 the radius grows
            // to 0.125. Beyond that, a calm fish without a petal target may come closer instead.
            if (distance < 0.065f || (distance < 0.125f && fish.trust < 0.48f)) {
                startleKoi(fish, std::atan2(du, dv), hK, stretch, 0.95f);
            } else if (distance < 0.28f && fish.targetPetalIdx < 0 && fish.mood == KoiMood::calmGlide) {
                if (fish.trust >= 0.48f || random_.chance(0.4f)) {
                    // This angle points from the fish to the touch, so the goal lies a little past
                    // the touched point and the fish swims across it.
                    const float a = std::atan2(u - fish.u, v - fish.v);
                    fish.goalU = std::clamp(u + 0.14f * std::sin(a), 0.1f, 0.9f);
                    fish.goalV = std::clamp(v + 0.08f * std::cos(a) / std::max(stretch, 1.6f), 0.08f,
                                            std::max(hK - 0.095f, 0.12f));
                    fish.goalTimer = 5.5f;
                    fish.kickBoost = std::max(fish.kickBoost, 0.72f);
                    fish.targetSubmerge = std::max(fish.baseSubmerge - 0.16f, 0.24f);
                }
            }
        }
    }

    audioEnergyTarget = std::min(std::max(audioEnergyTarget, audioEnergy + (isDrag ? 0.12f : 0.25f)), 0.85f);
    emit("water", nx, ny, depth, isDrag);
}

// Used for fast pointer moves. Unlike a press it ignores trust, and it reaches out to 0.16.
void SceneSimulation::startleKoiNear(float u, float v) {
    const float aspect = textureAspect();
    for (KoiState& fish : koiSchool) {
        const float stretch = koiVerticalStretch(0.5f * (v + fish.v));
        const float du = (fish.u - u) * aspect;
        const float dv = (fish.v - v) * stretch;
        if (std::hypot(du, dv) < 0.16f) {
            startleKoi(fish, std::atan2(du, dv), cartridge.horizonUv, stretch, 1.05f);
        }
    }
}

// Drops whatever the fish was doing and sends it away along bearing, where 0 points to larger v. k
// scales the length of the fright and the kick: 0.95 for a press, 1.05 for a fast move.
void SceneSimulation::startleKoi(KoiState& fish, float bearing, float waterLine, float depthFactor, float k) {
    const int target = fish.targetPetalIdx;
    // The petal has to be given up before targetPetalIdx is cleared; otherwise it would stay
    // claimed and recoverPetalSuction would pass over it.
    if (target >= 0 && target < totalParticles &&
        static_cast<std::size_t>(target) < petalClaimedByKoi.size()) {
        petalClaimedByKoi[static_cast<std::size_t>(target)] = -1;
        petalSuctionScale[static_cast<std::size_t>(target)] = 1;
    }
    fish.targetPetalIdx = -1;
    fish.chaseTimer = 0;
    fish.gulpPulse = 0;
    fish.biteProg = -1;
    fish.rivalIdx = -1;
    fish.mood = KoiMood::startled;
    fish.moodTimer = k * random_.uniform(0.85f, 1.45f);
    fish.socialCooldown = random_.uniform(4.5f, 8.0f);
    fish.eatCooldown = std::max(fish.eatCooldown, 2.0f);
    fish.spinAccum = 0;
    const float a = bearing + random_.uniform(-0.28f, 0.28f);
    fish.kickBoost = k * random_.uniform(1.35f, 1.85f);
    fish.goalU = std::clamp(fish.u + random_.uniform(0.24f, 0.36f) * std::sin(a), 0.09f, 0.91f);
    // Vertical flight is shortened by the depth factor, at least 1.5: a draw of 0.18 straight up
    // moves the goal by 0.12. The inner bound keeps the goal under the waterline, and the outer
    // 0.07 wins if the two conflict.
    fish.goalV =
        std::max(std::min(fish.v + random_.uniform(0.14f, 0.22f) * std::cos(a) / std::max(depthFactor, 1.5f),
                          std::max(waterLine - 0.095f, 0.12f)),
                 0.07f);
    fish.targetSubmerge = std::min(fish.baseSubmerge + 0.18f, 0.84f);
    fish.targetSwimAmp = 1.18f;
    fish.goalTimer = random_.uniform(4.5f, 7.5f);
}

// An unknown name still counts as an interaction but changes nothing else.
void SceneSimulation::triggerEffect(std::string_view name, float viewWidth, float viewHeight) {
    stampInteraction();
    if (name == "water") {
        addRipple(true, 0.46f, 0.28f, 0.88f);
        audioEnergyTarget = std::min(std::max(audioEnergyTarget, 0.35f), 0.85f);
        // Gives the script a press without touching the scene's own pointer state.
        scriptPointer(0.68f, 0.24f, true, "down");
    } else if (name == "petal") {
        if (hasSwayingSakuraTree) {
            // Separate bursts of one spread the petals over the canopy, since each takes a fresh
            // point.
            for (int k = 0; k < 6; ++k) {
                SceneFloat2 p = randomTreeCanopyPoint();
                spawnBreezeBurst(1, p.x, p.y, 0.03f, 0.02f, 0.14f);
            }
        } else if (isMoonSakuraStage) {
            spawnBreezeBurst(3, 0.24f, 0.76f, 0.16f, 0.1f, 0.12f);
        } else {
            spawnBreezeBurst(6, 0.24f, 0.76f, 0.16f, 0.1f, 0.12f);
        }
    } else if (name == "moon") {
        moonPulseStartSimTime = simTimeSec;
        moonPulseAmp = 1;
        const auto& moon = cartridge.celestialCenter;
        if (cartridge.waterEnabled) {
            SceneFloat2 r = lakeUVToScreen(moon[0], 0.62f * cartridge.horizonUv, viewWidth, viewHeight);
            addRipple(true, r.x, r.y, 0.95f);
        }
        if (!isMoonSakuraStage) {
            spawnBreezeBurst(4, moon[0] - 0.14f, std::min(moon[1] + 0.16f, 0.96f), 0.2f, 0.08f, 0.18f);
        }
    } else if (name == "wind") {
        triggerWindGust();
    } else if (name == "rain") {
        if (cartridge.waterEnabled) {
            addRipple(true, 0.34f, 0.24f, 0.42f);
            addRipple(true, 0.58f, 0.31f, 0.38f);
            addRipple(true, 0.46f, 0.19f, 0.35f);
        } else {
            scriptPointer(0.38f, 0.55f, true, "down");
        }
    }
}

void SceneSimulation::triggerWindGust() {
    stampInteraction();
    windGust = 1.1f;
    // The gust enters from the left edge, or from the right when the stage is flipped.
    const bool flipped = cartridge.flipHorizontal;
    if (hasSwayingSakuraTree) {
        for (int k = 0; k < 9; ++k) {
            SceneFloat2 p = randomTreeCanopyPoint();
            spawnBreezeBurst(1, p.x, p.y, 0.03f, 0.02f, 0.36f);
        }
    } else if (isMoonSakuraStage) {
        spawnBreezeBurst(4, flipped ? 0.98f : 0.02f, 0.78f, 0.14f, 0.14f, 0.42f);
    } else {
        spawnBreezeBurst(6, flipped ? 0.96f : 0.04f, 0.82f, 0.16f, 0.16f, 0.42f);
    }
    scriptPointer(0.68f, 0.31f, true, "action");
}

void SceneSimulation::applyMusicNote(bool applyRipple, float nx, float ny, float s) {
    if (!std::isfinite(nx) || !std::isfinite(s)) {
        return;
    }
    const float x = std::clamp(nx, 0.12f, 0.88f);
    const float y = clampFocusY(ny);
    musicFocusTarget = {x, y};
    // A note can lift these targets but a softer one does not pull them down: s = 1 asks for 0.68
    // of swell and 0.82 of shimmer.
    musicSwellTarget = std::min(std::max(musicSwellTarget, 0.68f * s), 0.95f);
    musicShimmerTarget = std::min(std::max(musicShimmerTarget, 0.82f * s), 1.0f);

    // The clamped x gives bands 1 to 6. Bands up to 3 go to the low vector and the others to the
    // high one; x = 0.5 gives 3.5, which lround takes to 4, so it lands in musicHighTarget.x.
    const long band = std::lround(7 * x);
    const float level = std::min(0.82f * s, 1.0f);
    float* target;
    if (band > 6) {
        target = &musicHighTarget.w;
    } else if (band < 0) {
        target = &musicLowTarget.x;
    } else if (band <= 3) {
        float* low[] = {&musicLowTarget.x, &musicLowTarget.y, &musicLowTarget.z, &musicLowTarget.w};
        target = low[band];
    } else {
        float* high[] = {&musicHighTarget.x, &musicHighTarget.y, &musicHighTarget.z};
        target = high[band - 4];
    }
    *target = std::max(*target, level);

    audioEnergyTarget = std::min(std::max(audioEnergyTarget, audioEnergy + 0.16f), 0.8f);

    if (applyRipple && cartridge.waterEnabled) {
        addRipple(true, x, y, s);
        // A note brings no view size, so the last known one is used.
        SceneFloat2 p = screenToLakeUV(x, y, lastScreenSize.x, lastScreenSize.y);
        pushParticles(p.x, p.y, 0.075f, 0.008f * s);
    }
}

void SceneSimulation::scriptSetCustom(int slot, float x, float y, float z, float w) {
    // Slots come from the script, so one outside customParams is ignored rather than written.
    if (slot < 0 || slot >= static_cast<int>(customParams.size())) {
        return;
    }
    customParams[static_cast<std::size_t>(slot)] = {x, y, z, w};
}

void SceneSimulation::scriptTriggerRipple(float nx, float ny, float strength) {
    addRipple(true, mirrored(nx), ny, strength);
}

void SceneSimulation::scriptSpawnParticles(int count, float x, float y, float spreadX, float spreadY,
                                           float strength) {
    spawnBreezeBurst(count, mirrored(x), y, spreadX, spreadY, strength);
}

void SceneSimulation::scriptPlaySound(const std::string& kind, float nx, float ny, float value, bool drag) {
    // Calling an empty std::function would throw.
    if (!onAudioEvent) {
        return;
    }
    AudioEvent event;
    event.type = kind;
    event.nx = mirrored(nx);
    event.ny = ny;
    event.value = value;
    event.isDrag = drag;
    onAudioEvent(event);
}

void SceneSimulation::applyPhotoFraming(float h, float f) {
    // A value that is not finite keeps the current framing, still brought into range.
    const float horizon = std::clamp(std::isfinite(h) ? h : cartridge.horizonUv, 0.18f, 0.72f);
    const float focal = std::clamp(std::isfinite(f) ? f : cartridge.focalX, 0.0f, 1.0f);
    cartridge.horizonUv = horizon;
    cartridge.focalX = focal;

    if (cartridge.waterEnabled) {
        // Moving the horizon can leave fish and particles above the water, so the stored positions
        // are pulled under the new line here.
        const float top = std::max(horizon - 0.065f, 0.1f);
        for (KoiState& fish : koiSchool) {
            if (fish.v > top) {
                const float shift = fish.v - top;
                fish.v = top;
                // The spine points move by the same shift so that the body keeps its shape. With a
                // horizon of 0.4 the top is 0.335, so a fish at 0.38 and its spine points all drop
                // by 0.045, but not below 0.05.
                fish.spine1V = std::max(fish.spine1V - shift, 0.05f);
                fish.spine2V = std::max(fish.spine2V - shift, 0.05f);
                fish.spine3V = std::max(fish.spine3V - shift, 0.05f);
            }
            // Without this the fish would go on steering for a goal above the new waterline.
            fish.goalV = std::max(std::min(fish.goalV, std::max(horizon - 0.09f, 0.1f)), 0.075f);
            fish.biteAnchorV = std::min(fish.biteAnchorV, horizon - 0.02f);
        }
        for (int i = 0; i < totalParticles; ++i) {
            auto k = static_cast<std::size_t>(i);
            if (i < pelletStartIdx) {
                // Below 0.005 the particle keeps its present position and just its target is moved
                // under the horizon.
                if (pState[k] >= 0.005f) {
                    pLakeV[k] = std::min(std::max(pLakeV[k], 0.02f), horizon - 0.012f);
                    pTargetWaterV[k] = std::min(std::max(pTargetWaterV[k], 0.04f), horizon - 0.014f);
                    // Depth depends on pLakeV, so it is recomputed after that has been clamped.
                    pDepth[k] = std::clamp((horizon - pLakeV[k]) / std::max(horizon, 0.1f), 0.02f, 1.0f);
                } else {
                    pTargetWaterV[k] = std::min(std::max(pTargetWaterV[k], 0.06f), horizon - 0.016f);
                }
            } else if (pLife[k] > 0.004f) {
                pLakeV[k] = std::min(std::max(pLakeV[k], 0.03f), horizon - 0.018f);
            }
        }
    }
    stampInteraction();
}
