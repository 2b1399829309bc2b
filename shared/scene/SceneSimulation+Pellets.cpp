/*
 * Feeds the pond: scatters food pellets around a lake point, then moves them frame by frame.
 * Pellets occupy a fixed range of the shared particle arrays, used as a ring, so a new drop
 * overwrites old slots instead of allocating. A drop also frees koi from the slots it reuses,
 * shortens the eating cooldown of nearby fish, and adds a ripple and an audio event. stepPellet
 * reads the frame's mapping and the active ripple list, so both must be filled first.
 */
#include <algorithm>
#include <cmath>

#include "shared/scene/SceneSimulation.h"

namespace {

constexpr float kTwoPi = 6.283185f;

} // namespace

void SceneSimulation::dropFoodPellets() {
    const float u = random_.uniform(0.34f, 0.66f);
    const float v = std::max(cartridge.horizonUv * random_.uniform(0.38f, 0.62f), 0.12f);
    spawnFoodPellets(6, u, v, lastScreenSize.x, lastScreenSize.y);
}

void SceneSimulation::spawnFoodPellets(int count, float u, float v, float viewWidth, float viewHeight) {
    if (pelletPoolCount < 1 || !cartridge.waterEnabled || koiCount < 1 || count < 1 || !std::isfinite(u) ||
        !std::isfinite(v)) {
        return;
    }
    const float H = cartridge.horizonUv;
    // Capped at the pool size, so one drop never writes the same slot twice.
    const int n = std::min(count, pelletPoolCount);
    u = std::clamp(u, 0.08f, 0.92f);
    v = std::max(std::min(v, H - 0.032f), 0.055f);

    // Grows from 0.05 at the horizon toward 1 at the bottom; H = 0.5 and v = 0.25 give 0.5, and a
    // sizeGain of about 0.82.
    const float near = std::clamp((H - v) / std::max(H, 0.1f), 0.05f, 1.0f);
    const float sizeGain = 0.62f * std::pow(near, 0.65f) + 0.42f;
    const float spread = 0.35f * sizeGain + 0.65f;
    const float top = H - 0.028f;

    for (int k = 0; k < n; ++k) {
        const int slot = pelletStartIdx + pelletCursor % pelletPoolCount;
        pelletCursor = (pelletCursor + 1) % pelletPoolCount;
        const auto i = static_cast<std::size_t>(slot);
        // A koi still aiming at this slot is released first; otherwise it would keep its claim on
        // whatever pellet the slot holds next.
        const int claim = petalClaimedByKoi[i];
        if (claim >= 0 && claim < static_cast<int>(koiSchool.size())) {
            koiSchool[static_cast<std::size_t>(claim)].targetPetalIdx = -1;
        }
        petalClaimedByKoi[i] = -1;
        petalSuctionScale[i] = 1;

        const float angle = 2.39996f * static_cast<float>(k) + random_.uniform(-0.45f, 0.45f);
        const float radius = random_.uniform(0.006f, 0.032f) * spread;
        pLakeU[i] = std::clamp(u + std::cos(angle) * radius, 0.06f, 0.94f);
        pLakeV[i] = std::max(std::min(v + 0.52f * std::sin(angle) * radius, top), 0.05f);
        pVelU[i] = std::cos(angle) * random_.uniform(0.002f, 0.006f);
        pVelV[i] = std::sin(angle) * random_.uniform(0.001f, 0.003f);
        pNormSize[i] = random_.uniform(0.015f, 0.019f) * sizeGain;
        pState[i] = 2;
        // Starts low: stepPellet lifts life from 0.15 to 1 in about 0.2 s, inside its 0.35 s
        // window.
        pLife[i] = 0.15f;
        pAge[i] = 0;
        pMaxAge[i] = random_.uniform(16, 22);
        pPhase[i] = random_.uniform(0, kTwoPi);
        pRot[i] = 0;
        pColor[i] = {1.0f, 0.86f, 0.48f};
    }

    hasActivePellets = true;
    // Counts one feed per drop, however many pellets it holds; the callback runs after the total
    // has changed.
    totalUserFeedsCount += 1;
    if (onPondFeedIncremented) {
        onPondFeedIncremented();
    }
    koiSaveDirty = true;

    const float ratio = effectiveTexWidth() / effectiveTexHeight();
    const float h = std::max(H, 0.08f);
    const float stretch = 1.72f - 0.38f * std::pow(std::clamp((h - v) / h, 0.04f, 1.0f), 0.65f);
    for (KoiState& fish : koiSchool) {
        if (std::hypot((fish.u - u) * ratio, (fish.v - v) * stretch) < 0.58f) {
            fish.eatCooldown = std::min(fish.eatCooldown, random_.uniform(0.05f, 0.55f));
        }
    }

    const SceneFloat2 screen = lakeUVToScreen(u, v, viewWidth, viewHeight);
    addRipple(true, screen.x, screen.y, 0.46f);
    emit("pellet", screen.x, screen.y, near, true);
}

// Moves pellet k in lake coordinates and hands back surface bob and ripple lift separately in
// offset, which is overwritten, so the bob never builds up in the stored position.
void SceneSimulation::stepPellet(int k, const Frame& f, SceneFloat2& offset) {
    const auto i = static_cast<std::size_t>(k);
    const float dt = f.dt, t = f.t, H = f.H;
    const CoverUvMapping& m = f.mapping;

    const float near = std::clamp((H - pLakeV[i]) / std::max(H, 0.1f), 0.03f, 1.0f);
    pVelU[i] += (0.0007f * (0.8f * near + 0.2f) - pVelU[i]) * std::min(2.2f * dt, 1.0f);
    pVelV[i] *= f.pow012;
    pLakeU[i] = std::clamp(pLakeU[i] + dt * pVelU[i], 0.04f, 0.96f);
    pLakeV[i] = std::min(std::max(pLakeV[i] + dt * pVelV[i], 0.03f), H - 0.018f);

    const float x = (pLakeU[i] - m.center.x - m.parallaxShift.x) / m.scale.x + 0.5f;
    const float y = (pLakeV[i] - m.center.y - m.parallaxShift.y) / m.scale.y + 0.5f;
    const float persp = near * (0.68f * std::sqrt(near) + 0.32f);
    const float squash = 3.85f - 2.03f * persp;

    const SceneFloat2 bob = surfaceFlow(x, near, persp, t, audioEnergy, windGust);
    offset = {bob.x / m.scale.x, bob.y / m.scale.y};

    const float ringSpeed = 0.155f * (0.43f * near + 0.62f);
    for (const SceneFloat4& r : activeRipplesScratch) {
        const float age = t - r.z;
        if (!(age > 0 && age < 3 && r.w > 0.01f)) {
            continue;
        }
        const float ddx = f.aspect * (x - r.x), ddy = squash * (y - r.y);
        const float d = std::sqrt(ddx * ddx + ddy * ddy);
        // Signed distance from the expanding ring: at near = 1 a ripple aged 1 s has a radius of
        // about 0.163, and only pellets within 0.055 of it are displaced.
        const float ring = d - age * ringSpeed;
        if (std::fabs(ring) < 0.055f && d > 0.001f) {
            offset.y +=
                0.0045f * r.w * std::exp(-26 * std::fabs(ring)) * std::exp(-age) * std::sin(42 * ring);
        }
    }

    if (pAge[i] < 0.35f && pLife[i] < 1) {
        pLife[i] = std::min(pLife[i] + 4.2f * dt, 1.0f);
    } else if (pAge[i] > pMaxAge[i] - 2.5f) {
        // Losing 0.45 per second takes a full life to 0 in about 2.2 s, before the last 2.5 s of
        // pMaxAge run out.
        pLife[i] = std::max(pLife[i] - 0.45f * dt, 0.0f);
    }
}
