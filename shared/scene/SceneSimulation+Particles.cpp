/*
 * Simulates a fixed pool of drifting particles and fills one GPU instance per slot. The slot index
 * decides the role: sky slots come first, then water slots up to ambientCount, then a ring reused
 * by breeze bursts, while slots from pelletStartIdx on are pellets. pState carries a particle from
 * flight at 0, through landing at 0.01, to floating at 1, and stepParticles picks the movement
 * code from it before writing the instance. Ambient slots respawn when they fade out; breeze slots
 * stay dead until a later burst takes them. Floating particles also react to activeRipplesScratch,
 * which has to be current before the step.
 */
#include <algorithm>
#include <cmath>

#include "shared/scene/SceneSimulation.h"

namespace {

constexpr float kTwoPi = 6.283185f;

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

} // namespace

// Squeezes large sizes instead of cutting them off at once: above 0.0225 only a quarter of the
// excess counts, up to 0.0245. An input of 0.0265 becomes 0.0235. Small sizes are raised to
// 0.0055.
float SceneSimulation::normalizeParticleSize(float s) {
    if (s > 0.0225f) {
        return std::min(0.0225f + (s - 0.0225f) * 0.25f, 0.0245f);
    }
    return std::max(s, 0.0055f);
}

// Draws the traits a particle keeps for its whole flight. Depth follows from the normalized size,
// so bigger means nearer: 0.015 gives 0.5. Spawning code must call this before it reads
// pTargetWaterV, pBaseFall or pRestAngle for the same slot.
void SceneSimulation::setupParticleTraits(int index, bool landsNearShore, float size) {
    if (index < 0 || index >= totalParticles) {
        return;
    }
    const std::size_t i = at(index);
    pNormSize[i] = normalizeParticleSize(size);
    const float depth = std::clamp((pNormSize[i] - 0.006f) / 0.018f, 0.06f, 1.0f);
    pDepth[i] = depth;

    if (cartridge.waterEnabled) {
        if (landsNearShore) {
            pTargetWaterV[i] = random_.uniform(0.09f, 0.21f);
        } else {
            const float h = cartridge.horizonUv;
            // The exponent pulls r toward 0, so more landings fall close to the horizon. With a
            // horizon of 0.5 the target runs from 0.482 down to about 0.243, and the 0.21 floor
            // keeps it out of the near-shore band above.
            const float r = std::pow(random_.uniform(0, 1), 1.25f);
            pTargetWaterV[i] = std::max(std::min(h - 0.018f - (h - 0.04f) * 0.52f * r, h - 0.016f), 0.21f);
        }
    } else {
        pTargetWaterV[i] = -0.08f;
    }

    const std::string& mode = cartridge.particleMode;
    if (mode == "fireflies") {
        // v grows upward and flyParticle subtracts the fall, so a negative value rises. Fireflies
        // get between -0.008 and 0, embers up to -0.047 at depth 1, and other modes a positive
        // value that sinks.
        pBaseFall[i] = random_.uniform(-0.004f, 0.004f) - 0.004f;
    } else if (mode == "embers") {
        pBaseFall[i] = -(0.025f * depth + 0.022f);
    } else {
        pBaseFall[i] = (0.014f * depth + 0.011f) * random_.uniform(0.85f, 1.15f);
    }

    pFlutterFreq[i] = (1.68f - 0.38f * depth) * random_.uniform(0.86f, 1.14f);
    pSwoopAmp[i] = random_.uniform(0.78f, 1.32f);
    pRestAngle[i] = random_.uniform(-0.21f, 0.21f);
    pBankAmp[i] = random_.uniform(0.36f, 0.70f);
    pSpinMode[i] = random_.chance(0.22f) ? 1 : 0;
    pRollOffset[i] = random_.uniform(0, kTwoPi);
    pRotSpeed[i] = random_.uniform(0.85f, 1.6f);
    if (random_.coin()) {
        pRotSpeed[i] = -pRotSpeed[i];
    }
    pSkyVariant[i] = static_cast<float>(random_.index(8) + 1);
    // The sign is a second random choice packed into the same float, which is why the number
    // starts at 1: zero could not carry a sign.
    if (random_.coin()) {
        pSkyVariant[i] = -pSkyVariant[i];
    }
    // The factor tips borderline petals into the large group of randomWaterVariant: 0.016 counts
    // as 0.01664 and passes the 0.0165 limit.
    pWaterVariant[i] = randomWaterVariant(pNormSize[i] * 1.04f);
}

float SceneSimulation::randomWaterVariant(float size) {
    const int k = random_.index(4);
    float cell = static_cast<float>(size > 0.0165f ? k + 1 : k + 5);
    return random_.coin() ? -cell : cell;
}

// Picks a height first and then a u inside the crown's outline at that height. The outline is
// widest between v 0.58 and 0.68, from 0.11 to 0.43, and narrows to about 0.20 to 0.31 at 0.86.
// The final max keeps the range at least 0.02 wide.
SceneFloat2 SceneSimulation::randomTreeCanopyPoint() {
    const float v = random_.uniform(0.55f, 0.86f);
    float lo, hi;
    if (v <= 0.68f) {
        const float e = std::max(0.58f - v, 0.0f);
        hi = 0.43f - 0.32f * e;
        lo = 0.11f + 0.42f * e;
    } else {
        const float e = (v - 0.68f) / 0.2f;
        hi = 0.428f - 0.14f * e * e;
        lo = 0.114f + 0.098f * e;
    }
    const float u = random_.uniform(lo, std::max(hi, lo + 0.02f));
    return {mirrored(u), v};
}

SceneFloat2 SceneSimulation::randomMoonStageEntryPoint(float h) {
    const float r = random_.uniform(0, 1);
    float u, v;
    if (r < 0.48f) {
        // Starting as far out as -0.12 still lies within the 0.16 side margin that flyParticle
        // allows on this stage. A start beyond that margin would be respawned in its first step.
        u = random_.uniform(-0.12f, -0.04f);
        v = h + random_.uniform(0.14f, 0.48f);
    } else if (r < 0.84f) {
        u = random_.uniform(-0.04f, 0.44f);
        v = random_.uniform(1.02f, 1.22f);
    } else {
        u = random_.uniform(0.45f, 0.86f);
        v = random_.uniform(1.03f, 1.24f);
    }
    return {mirrored(u), v};
}

float SceneSimulation::randomMoonStageWaterU() {
    const float u = random_.chance(0.78f) ? random_.uniform(0.03f, 0.48f) : random_.uniform(0.49f, 0.93f);
    return mirrored(u);
}

// Places a particle in the air, either as part of the initial fill or as a respawn. A given
// position counts only when both u and v are present and there is no swaying tree, since the tree
// supplies its own canopy point. A respawn starts at life 0.02 and fades in; an initial particle
// starts fully visible.
void SceneSimulation::spawnSkyParticle(int index, std::optional<float> u, std::optional<float> v,
                                       std::optional<float> size, bool isRespawn) {
    if (index < 0 || index >= totalParticles) {
        return;
    }
    const std::size_t i = at(index);
    const float h = cartridge.waterEnabled ? cartridge.horizonUv : 0.05f;
    const float dir = flipDir();
    const bool atlasDual = isAtlasDual();
    const bool hero = atlasDual && index < (isMoonSakuraStage ? 3 : 2);

    float drawnSize;
    if (hero) {
        drawnSize = size ? std::min(*size, 0.0225f) : random_.uniform(0.0185f, 0.0225f);
    } else if (size) {
        // Sizes from the caller are scaled down for ordinary slots, so 0.02 becomes 0.0124, while
        // the few hero slots keep theirs up to 0.0225.
        drawnSize = std::min(*size * 0.62f, 0.0155f);
    } else {
        const float r = random_.uniform(0, 1);
        drawnSize = isMoonSakuraStage ? std::pow(r, 1.15f) * 0.0078f + 0.0092f
                                      : std::pow(r, 1.45f) * 0.0076f + 0.0062f;
    }
    // Must come before the placement below, which needs the new landing height, fall speed and
    // rest angle.
    setupParticleTraits(index, hero, drawnSize);

    float pu, pv;
    const std::string& mode = cartridge.particleMode;
    if (hasSwayingSakuraTree) {
        const SceneFloat2 c = randomTreeCanopyPoint();
        if (isRespawn) {
            pu = c.x;
            pv = c.y;
        } else {
            // The initial fill scatters petals along the path from canopy to water, so they do not
            // all leave the tree together. A canopy point at 0.7, a floor of 0.5 and t 0.5 give a
            // height of 0.6, with sideways drift growing along with t.
            const float t = random_.uniform(0, 0.85f);
            const float floorV = std::max(h + 0.03f, pTargetWaterV[i] + 0.02f);
            pv = c.y - std::max(c.y - floorV, 0.0f) * t;
            pu = c.x + t * dir * random_.uniform(0.02f, 0.26f);
        }
    } else if (u && v) {
        pu = *u;
        pv = *v;
    } else if (isRespawn) {
        if (mode == "embers") {
            pu = random_.uniform(-0.04f, 1.04f);
            pv = random_.uniform(-0.05f, 0.10f);
        } else if (mode == "fireflies") {
            pu = random_.uniform(0.02f, 0.98f);
            pv = random_.uniform(0.08f, 0.92f);
        } else if (isMoonSakuraStage) {
            const SceneFloat2 p = randomMoonStageEntryPoint(h);
            pu = p.x;
            pv = p.y;
        } else if (random_.chance(0.72f)) {
            pu = mirrored(random_.uniform(-0.08f, 0.96f));
            pv = random_.uniform(1.02f, 1.28f);
        } else {
            pu = mirrored(random_.uniform(-0.15f, -0.07f));
            pv = h + random_.uniform(0.16f, 0.52f);
        }
    } else {
        if (isMoonSakuraStage) {
            pu = mirrored(random_.chance(0.82f) ? random_.uniform(-0.04f, 0.44f)
                                                : random_.uniform(0.45f, 0.86f));
        } else {
            pu = random_.uniform(-0.04f, 1.0f);
        }
        // Spreads the first particles evenly by index: with h 0.5 and 20 sky slots, index 10
        // starts at 0.75, give or take 0.03.
        pv = 0.04f + h +
             (0.92f - h) * static_cast<float>(index) / static_cast<float>(std::max(1, skyAmbientCount)) +
             random_.uniform(-0.03f, 0.03f);
    }
    pLakeU[i] = pu;
    pLakeV[i] = pv;

    if (hasSwayingSakuraTree) {
        pVelU[i] = dir * (hero ? random_.uniform(0.005f, 0.016f) : random_.uniform(0.004f, 0.038f));
    } else if (isMoonSakuraStage) {
        pVelU[i] = dir * random_.uniform(0.003f, 0.016f);
    } else {
        pVelU[i] = 0;
    }
    pVelV[i] = -pBaseFall[i];
    pState[i] = 0;
    pLife[i] = isRespawn ? 0.02f : 1.0f;
    pAge[i] = 0;
    pMaxAge[i] = random_.uniform(5.5f, 10.5f);
    pPhase[i] = random_.uniform(0, kTwoPi);
    pRot[i] = pRestAngle[i];
    pColor[i] = paletteColor(index);
    // The slot now holds a new petal, so a claim or shrink left from the previous one must not
    // carry over.
    petalClaimedByKoi[i] = -1;
    petalSuctionScale[i] = 1;
}

// Puts a particle straight onto the water at state 1, skipping flight and landing. Without water
// or the dual atlas it hands the same arguments to spawnSkyParticle. Position is chosen first
// because the depth taken from it sets the drift and, for ordinary slots without a given size, the
// size as well.
void SceneSimulation::spawnWaterParticle(int index, std::optional<float> u, std::optional<float> v,
                                         std::optional<float> size, bool isRespawn) {
    if (index < 0 || index >= totalParticles) {
        return;
    }
    if (!cartridge.waterEnabled || !isAtlasDual()) {
        spawnSkyParticle(index, u, v, size, isRespawn);
        return;
    }
    const std::size_t i = at(index);
    const int w = index - skyAmbientCount;
    const bool hero = isMoonSakuraStage ? w < 4 : w < 2;
    const float h = cartridge.horizonUv;
    const float dir = flipDir();

    float pv;
    if (v) {
        pv = std::min(h - 0.012f, std::max(*v, 0.04f));
    } else if (hero) {
        pv = h - 0.016f - (h - 0.05f) * random_.uniform(0.58f, 0.86f);
    } else {
        const float r = random_.uniform(0, 1);
        pv = isMoonSakuraStage ? h - 0.014f - (h - 0.045f) * 0.64f * std::pow(r, 1.05f)
                               : h - 0.014f - (h - 0.045f) * 0.54f * std::pow(r, 1.3f);
    }
    // Depth is the distance below the horizon as a share of h: at h 0.5, a v of 0.25 gives 0.5.
    // Lower on the screen means nearer.
    const float depth = std::clamp((h - pv) / std::max(h, 0.1f), 0.02f, 1.0f);
    pDepth[i] = depth;

    float pu;
    if (u) {
        pu = *u;
    } else if (hasSwayingSakuraTree) {
        pu = mirrored(random_.chance(0.58f) ? random_.uniform(0.05f, 0.52f) : random_.uniform(0.52f, 0.95f));
    } else if (isMoonSakuraStage) {
        pu = randomMoonStageWaterU();
    } else {
        pu = random_.uniform(0.02f, 0.98f);
    }

    pLakeU[i] = pu;
    pLakeV[i] = pv;
    pTargetWaterV[i] = pv;
    const float s = random_.uniform(0.0011f, 0.0025f);
    pVelU[i] = (0.85f * depth + 0.15f) * dir * s;
    pVelV[i] = 0;
    pState[i] = 1;
    pLife[i] = isRespawn ? 0.02f : 1.0f;
    // Random starting ages keep the first batch from expiring together. The shortest lifetime is
    // 24, so none starts out expired.
    pAge[i] = isRespawn ? 0.0f : random_.uniform(0, 12);
    pMaxAge[i] = random_.uniform(24, 44);
    pPhase[i] = random_.uniform(0, kTwoPi);

    float drawnSize;
    if (size) {
        const float limit = hero ? 0.022f : 0.0155f;
        const float given = hero ? *size : *size * 0.6f;
        // An ordinary petal given 0.03 scales to 0.018 and is held at 0.0155; given 0.02 it
        // becomes 0.012 and passes through normalizeParticleSize.
        drawnSize = given >= limit ? limit : normalizeParticleSize(given);
    } else if (hero) {
        drawnSize = random_.uniform(0.0185f, 0.0225f);
    } else if (isMoonSakuraStage) {
        drawnSize =
            normalizeParticleSize((std::pow(std::min(depth / 0.62f, 1.0f), 1.15f) * 0.0086f + 0.0086f) *
                                  random_.uniform(0.9f, 1.14f));
    } else {
        drawnSize = normalizeParticleSize((std::pow(depth / 0.56f, 1.35f) * 0.0076f + 0.0058f) *
                                          random_.uniform(0.86f, 1.12f));
    }
    pNormSize[i] = drawnSize;
    pWaterVariant[i] = randomWaterVariant(drawnSize);
    pSkyVariant[i] = static_cast<float>(random_.index(8) + 1);
    if (random_.coin()) {
        pSkyVariant[i] = -pSkyVariant[i];
    }
    pRot[i] = 0;
    pRotSpeed[i] = 0;
    pColor[i] = paletteColor(index);
    petalClaimedByKoi[i] = -1;
    petalSuctionScale[i] = 1;
}

// Launches a group of petals into the ring of breeze slots, overwriting the oldest ones when the
// ring is full. Non-finite input is refused up front because clamping does not remove NaN, which
// would then stay in the particle arrays.
void SceneSimulation::spawnBreezeBurst(int count, float u, float v, float spreadU, float spreadV,
                                       float wind) {
    if (breezeExtraCount < 1 || count < 1 || !std::isfinite(u) || !std::isfinite(v) ||
        !std::isfinite(spreadU) || !std::isfinite(spreadV) || !std::isfinite(wind)) {
        return;
    }
    // Limiting the burst to the ring size keeps it from overwriting its own petals.
    const int n = std::min({count, breezeExtraCount, 64});
    u = std::clamp(u, -0.25f, 1.25f);
    v = std::clamp(v, -0.25f, 1.25f);
    spreadU = std::clamp(spreadU, 0.0f, 1.0f);
    spreadV = std::clamp(spreadV, 0.0f, 1.0f);
    wind = std::clamp(wind, -2.5f, 2.5f);
    const float floorV = cartridge.waterEnabled ? cartridge.horizonUv + 0.03f : 0.08f;
    const float drift = wind * 0.032f;
    const float dir = flipDir();

    for (int k = 0; k < n; ++k) {
        // The cursor persists between calls and wraps: with 10 slots and the cursor at 8, a burst
        // of 4 uses ring positions 8, 9, 0 and 1.
        const int slot = ambientCount + breezeCursor % breezeExtraCount;
        breezeCursor = (breezeCursor + 1) % breezeExtraCount;
        if (slot >= totalParticles) {
            continue;
        }
        const std::size_t i = at(slot);
        setupParticleTraits(slot, false, std::pow(random_.uniform(0, 1), 1.45f) * 0.007f + 0.0072f);
        pLakeU[i] = u + (random_.uniform(0, 1) - 0.5f) * spreadU;
        pLakeV[i] = std::max(floorV, v + (random_.uniform(0, 1) - 0.5f) * spreadV);
        const float speed = random_.uniform(0.002f, 0.015f) + drift;
        pVelU[i] = dir * speed;
        pVelV[i] = -pBaseFall[i];
        pState[i] = 0;
        pLife[i] = 0.02f;
        pAge[i] = 0;
        pMaxAge[i] = random_.uniform(4.5f, 8.5f);
        pPhase[i] = random_.uniform(0, kTwoPi);
        pRot[i] = pRestAngle[i];
        pColor[i] = paletteColor(slot);
    }
}

// Pushes particles away from a point, or toward it when strength is negative. Over water only
// those that have nearly settled respond.
void SceneSimulation::pushParticles(float centerU, float centerV, float radius, float strength) {
    const bool water = cartridge.waterEnabled;
    for (int k = 0; k < totalParticles; ++k) {
        const std::size_t i = at(k);
        if (!(pLife[i] > 0.01f) || (water && pState[i] < 0.85f)) {
            continue;
        }
        const float dx = pLakeU[i] - centerU;
        // Stretching dy makes the affected area an ellipse, reaching radius / 1.85 vertically.
        const float dy = (pLakeV[i] - centerV) * 1.85f;
        const float d = std::sqrt(dx * dx + dy * dy);
        // The lower bound avoids dividing by zero at the exact centre, where no direction exists.
        // Written this way, the test also rejects NaN.
        if (!(d > 0.0005f && d < radius)) {
            continue;
        }
        // Fades from full strength at the centre to nothing at the rim; halfway out about a third
        // remains.
        const float f = std::pow(1 - d / radius, 1.6f);
        pVelU[i] += dx / d * strength * f;
        pVelV[i] += dy / d * strength * 0.42f * f;
    }
}

void SceneSimulation::respawnAmbient(int index) {
    spawnSkyParticle(index, std::nullopt, std::nullopt, std::nullopt, true);
}

void SceneSimulation::stepParticles(const Frame& f) {
    bool anyPellet = false;
    const bool water = cartridge.waterEnabled;
    const bool atlasDual = isAtlasDual();
    for (int k = 0; k < totalParticles; ++k) {
        const std::size_t i = at(k);
        const bool pellet = k >= pelletStartIdx;
        const bool ambient = k < ambientCount;
        bool hidden;
        if (pellet) {
            hidden = !(pLife[i] > 0.004f);
        } else if (!particlesVisible) {
            hidden = true;
        } else {
            // Ambient slots are stepped even at zero life, because their respawn happens inside
            // the step. Skipping them would leave them dead for good.
            hidden = !ambient && !(pLife[i] > 0.004f);
        }
        if (hidden) {
            gpuInstances[i].meta.x = 0;
            continue;
        }
        pAge[i] += f.dt;
        float fx = 1, fy = 1;
        SceneFloat2 offset{0, 0};
        if (pellet) {
            anyPellet = true;
            stepPellet(k, f, offset);
        } else if (pState[i] < 0.005f) {
            flyParticle(k, ambient, f, fx, fy);
        } else {
            const bool waterSlot = ambient && water && atlasDual && k >= skyAmbientCount;
            floatParticle(k, ambient, waterSlot, f, offset);
        }
        writeInstance(k, f, fx, fy, offset);
    }
    hasActivePellets = anyPellet;
}

void SceneSimulation::flyParticle(int k, bool ambient, const Frame& f, float& fx, float& fy) {
    const std::size_t i = at(k);
    const float dt = f.dt, t = f.t, gust = windGust;
    const bool water = cartridge.waterEnabled;
    const bool atlasDual = isAtlasDual();
    const float depth = pDepth[i];
    const float phi = t * pFlutterFreq[i] + pPhase[i];
    const float s = std::sin(phi), c = std::cos(phi);
    const float u = pLakeU[i], v = pLakeV[i];

    const float swoop = (0.022f * depth + 0.013f) * c * pSwoopAmp[i];
    const float wobbleU = 0.0048f * std::sin(5.4f * v - 0.52f * t + 0.35f * pPhase[i]);
    const float wobbleV = 0.0024f * std::cos(4.6f * u + 0.46f * t + 0.5f * pPhase[i]);
    const float height = std::max(v - pTargetWaterV[i], 0.0f);
    // Over water the fall slows within the last 0.05 of height, down to 45 percent: at 0.025 the
    // factor is 0.725. It never reaches zero, so the petal does not hang above its target.
    const float ease = water ? std::min(height / 0.05f, 1.0f) * 0.55f + 0.45f : 1.0f;
    // Ranges from 0.28 to 1, so the flutter varies the fall speed without reversing it.
    const float flutter = 0.36f * std::cos(2 * phi - 0.38f) + 0.64f;

    pVelU[i] *= f.pow04;
    pLakeU[i] +=
        dt * (wobbleU + swoop + pVelU[i] + (0.55f * depth + 0.45f) * (0.24f * f.dir * gust + f.ambientDrift));
    pLakeV[i] += dt * (wobbleV - ease * pBaseFall[i] * flutter * (1 - std::min(0.25f * gust, 0.35f)));

    if (atlasDual) {
        const float roll = pRollOffset[i];
        if (pSpinMode[i] == 1) {
            // Spinning petals keep adding to their angle, while the others ease toward a swaying
            // target. In both cases fx and fy narrow the sprite to suggest tilting in depth.
            pRot[i] += dt * pRotSpeed[i] * (0.45f * std::fabs(c) + 0.55f + 0.8f * gust);
            fx = 0.5f * std::fabs(std::cos(0.92f * phi + roll)) + 0.5f;
            fy = 0.22f * std::fabs(std::sin(roll + 0.75f * phi)) + 0.78f;
        } else {
            const float target = s * pBankAmp[i] + pRestAngle[i] + 0.32f * gust;
            pRot[i] += (target - pRot[i]) * (1 - f.pow0015);
            fx = 0.34f * (0.5f * std::cos(phi + roll) + 0.5f) + 0.66f;
            fy = 0.24f * (0.5f * std::sin(roll + 0.85f * phi) + 0.5f) + 0.76f;
        }
        // Unwinds rotation and narrowing just above the water, because floating petals are drawn
        // at full width and height. At height 0.0225, a is 0.5 and an fx of 0.6 becomes 0.8.
        // Without this the petal would jump in shape on landing.
        if (water && height < 0.045f) {
            const float a = height / 0.045f;
            pRot[i] *= std::pow(0.04f, dt * (1 - a));
            fx = fx * a + (1 - a);
            fy = fy * a + (1 - a);
        }
    }

    // From 0.02, full life takes about 0.9 time units, which fits inside the 1.2 window.
    if (pAge[i] < 1.2f && pLife[i] < 1) {
        pLife[i] = std::min(pLife[i] + 1.1f * dt, 1.0f);
    }

    const bool landsOnWater = water && atlasDual;
    if (landsOnWater && pTargetWaterV[i] >= pLakeV[i]) {
        pLakeV[i] = pTargetWaterV[i];
        // Just above the 0.005 limit in stepParticles, so the next step floats the petal.
        // Resetting the age makes pMaxAge count the time afloat from here.
        pState[i] = 0.01f;
        pAge[i] = 0;
        const float near = std::clamp((f.H - pLakeV[i]) / std::max(f.H, 0.1f), 0.04f, 1.0f);
        pVelU[i] = f.dir * random_.uniform(0.0012f, 0.0026f) * (0.82f * near + 0.18f);
        pVelV[i] = 0;
    }

    // Particles that can land skip this expiry, as their lifetime ends on the water instead.
    if (!landsOnWater && (pAge[i] > pMaxAge[i] || pLakeV[i] < -0.08f || pLakeV[i] > 1.15f)) {
        pLife[i] -= 0.65f * dt;
        if (pLife[i] <= 0.01f) {
            if (ambient) {
                respawnAmbient(k);
            } else {
                pLife[i] = 0;
            }
        }
    }

    const float pu = pLakeU[i];
    // On these two stages a petal leaving sideways starts again from the tree or an entry point.
    // Elsewhere it wraps around, and the re-entry points -0.07 and 1.06 lie inside the exit
    // limits, so it cannot flip back and forth.
    if (hasSwayingSakuraTree || isMoonSakuraStage) {
        const float edge = hasSwayingSakuraTree ? 0.08f : 0.16f;
        if (pu > 1 + edge || pu < -edge) {
            if (ambient) {
                respawnAmbient(k);
            } else {
                pLife[i] = 0;
            }
        }
    } else {
        if (pLakeU[i] > 1.09f) {
            pLakeU[i] = -0.07f;
        }
        if (pLakeU[i] < -0.12f) {
            pLakeU[i] = 1.06f;
        }
    }
}

// Moves a particle on the water and returns its bobbing through offset. The bob is not added to
// pLakeU and pLakeV, so it cannot build up into real drift.
void SceneSimulation::floatParticle(int k, bool ambient, bool waterSlot, const Frame& f,
                                    SceneFloat2& offset) {
    const std::size_t i = at(k);
    const float dt = f.dt, t = f.t, H = f.H;
    const CoverUvMapping& m = f.mapping;

    if (pState[i] < 1) {
        pState[i] = std::min(pState[i] + 1.65f * dt, 1.0f);
        pRot[i] *= f.pow02;
    }
    const float near = std::clamp((H - pLakeV[i]) / std::max(H, 0.1f), 0.03f, 1.0f);
    // Eases toward the steady drift, closing 16 percent of the gap at dt 0.1. The cap at 1
    // prevents overshoot on a long frame.
    pVelU[i] += (0.0013f * f.dir * (0.85f * near + 0.15f) - pVelU[i]) * std::min(1.6f * dt, 1.0f);
    pVelV[i] *= f.pow015;
    pLakeU[i] += dt * (0.075f * f.dir * windGust * (0.75f * near + 0.25f) + pVelU[i]);
    pLakeV[i] = std::min(std::max(pLakeV[i] + dt * pVelV[i], 0.02f), H - 0.011f);

    // Converts to screen fractions, the space in which ripple positions are compared.
    const float x = (pLakeU[i] - m.center.x - m.parallaxShift.x) / m.scale.x + 0.5f;
    const float y = (pLakeV[i] - m.center.y - m.parallaxShift.y) / m.scale.y + 0.5f;
    const float persp = near * (0.68f * std::sqrt(near) + 0.32f);
    const float squash = 3.85f - 2.03f * persp;

    const SceneFloat2 bob = surfaceFlow(x, near, persp, t, audioEnergy, windGust);
    float offsetX = bob.x / m.scale.x;
    float offsetY = bob.y / m.scale.y;
    float tilt = 0;

    const float ringSpeed = 0.155f * (0.43f * near + 0.62f);
    for (const SceneFloat4& r : activeRipplesScratch) {
        const float age = t - r.z;
        if (!(age > 0 && age < 3.5f && r.w > 0.01f)) {
            continue;
        }
        const float dx = f.aspect * (x - r.x);
        const float dy = squash * (y - r.y);
        const float d = std::sqrt(dx * dx + dy * dy);
        // Signed distance from the expanding wavefront. At near 1 the front travels about 0.163
        // per time unit, so at age 1 a petal at distance 0.18 is some 0.017 outside it.
        const float ring = d - age * ringSpeed;
        if (!(std::fabs(ring) < 0.065f && d > 0.001f)) {
            continue;
        }
        const float amp = r.w * std::exp(-24 * std::fabs(ring)) * std::exp(-0.9f * age);
        const float wave = amp * std::sin(42 * ring);
        tilt += 0.09f * wave * dx / d;
        offsetY += 0.0065f * wave;
        // Uses amp rather than the oscillating wave, so the push points outward on both sides of
        // the front.
        pVelU[i] += dt * 0.0055f * amp * dx / d;
        pVelV[i] += dt * 0.0022f * amp * dy / d;
    }

    // This replaces the angle outright, so it waits until the landing blend is almost done;
    // earlier it would snap a petal that still carries its flight angle.
    if (pState[i] >= 0.99f) {
        pRot[i] = tilt + 0.04f * std::sin(1.55f * t + pPhase[i] + 8 * pLakeU[i]);
    }

    float limit = pMaxAge[i];
    bool skipExpiry = false;
    if (waterSlot) {
        // Water slots start fading 3 time units early. While a young one is fading in, expiry is
        // skipped so the two changes do not work against each other.
        limit = pMaxAge[i] - 3;
        if (pAge[i] < 1.6f && pLife[i] < 1 && pAge[i] < limit) {
            pLife[i] = std::min(pLife[i] + 0.7f * dt, 1.0f);
            skipExpiry = true;
        }
    }
    if (!skipExpiry && (pAge[i] > limit || pLakeU[i] > 1.06f || pLakeU[i] < -0.06f)) {
        pLife[i] -= 0.48f * dt;
        if (pLife[i] <= 0.008f) {
            // Sky slots go back to the air and water slots reappear on the water, which keeps both
            // populations constant.
            if (k < skyAmbientCount) {
                respawnAmbient(k);
            } else if (ambient) {
                if (hasSwayingSakuraTree || isMoonSakuraStage) {
                    spawnWaterParticle(k, std::nullopt, std::nullopt, std::nullopt, true);
                } else {
                    spawnWaterParticle(k, random_.uniform(-0.03f, 0.93f), std::nullopt, std::nullopt, true);
                }
            } else {
                pLife[i] = 0;
            }
        }
    }
    offset = {offsetX, offsetY};
}

// Turns the simulated state into the values drawn, after all movement for the step is done.
void SceneSimulation::writeInstance(int k, const Frame& f, float fx, float fy, SceneFloat2 offset) {
    const std::size_t i = at(k);
    const CoverUvMapping& m = f.mapping;
    const float state = pState[i];
    // Airborne particles shift 1.32 times as much with parallax as the water. The factor falls to
    // 1 by state 0.4, for example 1.16 at 0.2, so landing causes no sideways jump.
    const float par = 1.32f - 0.32f * std::min(2.5f * state, 1.0f);
    const float x = (pLakeU[i] - m.center.x - par * m.parallaxShift.x) / m.scale.x + 0.5f + offset.x;
    const float y = (pLakeV[i] - m.center.y - par * m.parallaxShift.y) / m.scale.y + 0.5f + offset.y;
    const float suction = i < petalSuctionScale.size() ? petalSuctionScale[i] : 1.0f;
    const bool pellet = k >= pelletStartIdx;
    const float sizeFactor = pellet ? 0.68f : 0.58f;
    const float gain = pellet ? 1.0f : (1 + 0.04f * state) * petalSizeScale;
    float pixels = suction * gain * sizeFactor * 1.167f * f.width * pNormSize[i] * displayInchScale;
    if (!pellet && isNonRetinaLargeDisplay) {
        // The minimum is scaled by gain and suction too, so a petal being sucked in can still
        // shrink below 13.5 pixels.
        pixels = std::max(pixels, 13.5f * gain * suction);
    }
    ParticleInstanceGPU& g = gpuInstances[i];
    // Maps screen fractions from 0..1 to -1..1, so 0.75 becomes 0.5.
    g.offsetAndSize = {2 * x - 1, 2 * y - 1, fx * pixels, fy * pixels};
    g.meta = {std::clamp(suction * pLife[i], 0.0f, 1.0f), state, pSkyVariant[i], pWaterVariant[i]};
    g.colorAndRot = {pColor[i].x, pColor[i].y, pColor[i].z, pRot[i]};
    // Must use the same 0.005 limit as stepParticles, or a petal would be drawn in one mode and
    // moved in the other.
    const float onWater = pellet || state >= 0.005f ? 1.0f : 0.0f;
    g.phaseAndPad = {pPhase[i], std::cos(pRot[i]), std::sin(pRot[i]), onWater};
}
