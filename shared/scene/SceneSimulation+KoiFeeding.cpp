// Koi feeding: choosing and claiming food, the chase, the surface bite, the meal and the live bites.
#include <algorithm>
#include <cmath>

#include "shared/scene/KoiMath.h"
#include "shared/scene/KoiRules.h"
#include "shared/scene/SceneSimulation.h"

using koimath::wrapAngle;

namespace {

// Carries a fish from noticing food to growing from it. feedKoi picks a target, claims it in
// petalClaimedByKoi and steers until the mouth is close enough, then starts a bite by setting
// biteProg to 0. biteTurn advances that bite, draws the food into the mouth and calls eatMeal once
// partway through, which gives the rewards and frees the slot. The claim table and each fish's
// targetPetalIdx describe the same pairing, so they must change together. Finished bites go into a
// ring that collectLiveBites reads for recent ones.
constexpr int kCoinCap = 1'000'000'000;

} // namespace

// Runs in order: drop the target if the mood forbids eating, test the current target, look for a
// new one, then chase. True means goal was set, either to the food or, after giving up, to a fresh
// wander goal; false leaves goal untouched.
bool SceneSimulation::feedKoi(int i, KoiState& F, KoiFrame& k, float base, float floorDepth, float b,
                              float stretch, float near, SceneFloat2& goal) {
    const bool pellets = hasActivePellets;
    // Pellets widen the moods in which a fish may feed, but a startled fish does not eat even
    // then.
    const bool allowed = F.mood == KoiMood::calmGlide || F.mood == KoiMood::dashBurst ||
                         F.mood == KoiMood::tandemSchool || (pellets && F.mood != KoiMood::startled);
    if (!allowed) {
        if (F.targetPetalIdx >= 0) {
            releaseClaim(i, F);
            F.targetPetalIdx = -1;
            F.chaseTimer = 0;
        }
        return false;
    }
    const int code = koiSpeciesCode(F.signedVariant);
    // Food too near the horizon is ignored, and pellets may lie a little closer to it than petals.
    // The 0.12 floor keeps a usable strip when the horizon is low.
    const float hLimPetal = std::max(k.H - 0.092f, 0.12f);
    const float hLimPellet = std::max(k.H - 0.065f, 0.12f);
    const float L = k.leftU, R = k.rightU;
    auto slotOf = [](int t) { return static_cast<std::size_t>(t); };

    if (F.targetPetalIdx >= 0) {
        F.chaseTimer += k.dt;
        const int t = F.targetPetalIdx;
        // The slot must be free or held by this fish; a slot held by another index ends the chase.
        bool valid =
            t < totalParticles && (petalClaimedByKoi[slotOf(t)] == -1 || petalClaimedByKoi[slotOf(t)] == i);
        const bool pellet = t >= pelletStartIdx;
        const float limit = pellet ? 4.2f : 3.0f;
        if (valid) {
            const std::size_t s = slotOf(t);
            const float pu = pLakeU[s], pv = pLakeV[s];
            if (pellet) {
                // These limits are looser than the ones for choosing food below. A pellet is taken
                // above 0.1 life but kept down to 0.08, so a value hovering at the limit does not
                // make the fish take and drop it repeatedly.
                valid = pLife[s] > 0.08f && pu > L + 0.02f && pu < R - 0.02f && pv < hLimPellet &&
                        F.chaseTimer <= 4.2f;
            } else {
                const bool floating = pState[s] >= 0.4f && pLife[s] > 0.25f && pu > L + 0.02f &&
                                      pu < R - 0.02f && pv > 0.04f && pv < hLimPetal;
                const bool falling = pState[s] < 0.4f && pLife[s] > 0.45f && pv - pTargetWaterV[s] < 0.08f &&
                                     pu > L + 0.03f && pu < R - 0.03f && pTargetWaterV[s] < hLimPetal;
                valid = code != 7 && particlesVisible && F.chaseTimer <= 3.0f && (floating || falling);
            }
        }
        if (!valid) {
            releaseClaim(i, F);
            // Only a chase that ran out of time costs a pause and a new wander goal. If the food
            // was lost for another reason, the fish may choose again in this same call once its
            // cooldown is over.
            if (F.chaseTimer > limit) {
                F.eatCooldown = std::max(F.eatCooldown, 2.4f);
                pickKoiWanderGoal(F, L, R);
            }
            F.targetPetalIdx = -1;
            F.chaseTimer = 0;
        }
    }

    if (F.targetPetalIdx < 0 && F.eatCooldown <= 0) {
        const float sh = std::sin(F.heading), ch = std::cos(F.heading);
        const bool petals = particlesVisible && code != 7 && F.mood == KoiMood::calmGlide;
        float best = 999;
        int winner = -1;
        for (int t = 0; t < totalParticles; ++t) {
            const std::size_t s = slotOf(t);
            if (petalClaimedByKoi[s] != -1) {
                continue;
            }
            const bool pellet = t >= pelletStartIdx;
            float au = 0, av = 0;
            bool fallingPetal = false;
            if (pellet) {
                if (!(pState[s] > 1.5f && pLife[s] > 0.1f && pLakeV[s] < hLimPellet)) {
                    continue;
                }
                au = pLakeU[s], av = pLakeV[s];
            } else {
                if (!petals) {
                    continue;
                }
                const float pu = pLakeU[s];
                // Settled petals are judged where they lie and falling ones by their landing
                // point. States between 0.01 and 0.75 are passed over until the petal has settled.
                if (pState[s] >= 0.75f) {
                    if (!(pLife[s] > 0.48f && pu > L + 0.04f && pu < R - 0.04f && pLakeV[s] > 0.05f &&
                          pLakeV[s] < hLimPetal)) {
                        continue;
                    }
                    au = pu, av = pLakeV[s];
                } else if (pState[s] < 0.01f) {
                    const float tv = pTargetWaterV[s];
                    if (!(pLife[s] > 0.65f && pLakeV[s] - tv < 0.065f && tv > 0.05f && tv < hLimPetal &&
                          pu > L + 0.04f && pu < R - 0.04f)) {
                        continue;
                    }
                    au = pu, av = tv;
                    fallingPetal = true;
                } else {
                    continue;
                }
            }
            // Scaling u by aspect and v by stretch puts both axes in comparable units, so distance
            // and angle can be taken together.
            const float du = (au - F.u) * k.aspect, dv = (av - F.v) * stretch;
            const float d2 = du * du + dv * dv;
            const float range = pellet ? 0.62f : 0.36f;
            if (d2 > range * range) {
                continue;
            }
            const float d = std::sqrt(d2);
            // Cosine of the angle between heading and food: 1 is straight ahead, 0 beside and -1
            // behind.
            const float facing = (sh * du + ch * dv) / std::max(d, 0.0005f);
            // Food close by but behind would make the fish circle, so it is skipped; a pellet is
            // tolerated at a worse angle than a petal.
            if (pellet ? (facing < -0.45f && d < 1.15f * b) : (facing < -0.25f && d < 1.65f * b)) {
                continue;
            }
            const float w = pellet ? 0.3f : (fallingPetal || pAge[s] < 4.5f) ? 0.76f : 1.0f;
            // The lowest score wins. The angle factor runs from 0.9 ahead to 1.7 behind, and the
            // weight favours pellets: one at 0.3 ahead scores 0.081 and beats a long-settled petal
            // at 0.1 ahead, which scores 0.09.
            const float score = d * w * (1.3f - 0.4f * facing);
            if (score < best) {
                best = score;
                winner = t;
            }
        }
        if (winner >= 0) {
            F.targetPetalIdx = winner;
            F.chaseTimer = 0;
            F.mood = KoiMood::calmGlide;
            F.rivalIdx = -1;
            // Writing the claim at once keeps fish handled after this one from choosing the same
            // slot.
            petalClaimedByKoi[slotOf(winner)] = i;
        }
    }

    if (F.targetPetalIdx < 0) {
        return false;
    }

    // Chase.
    const int t = F.targetPetalIdx;
    const std::size_t s = slotOf(t);
    const bool pellet = t >= pelletStartIdx;
    const float Fu = pLakeU[s];
    const float Fv = (!pellet && pState[s] < 0.01f) ? pTargetWaterV[s] : pLakeV[s];
    goal = {Fu, Fv};
    const float sh = std::sin(F.heading), ch = std::cos(F.heading);
    // The mouth lies 0.296 b ahead of the fish's position. biteTurn uses the same factor, so the
    // food meets the mouth where the chase ended.
    const float Mu = F.u + sh * 0.296f * b / k.aspect, Mv = F.v + ch * 0.296f * b / stretch;
    const float du = (Fu - F.u) * k.aspect, dv = (Fv - F.v) * stretch;
    const float dist = std::max(std::sqrt(du * du + dv * dv), 0.0001f);
    const float facing = (sh * du + ch * dv) / dist;
    const float mu = (Fu - Mu) * k.aspect, mv = (Fv - Mv) * stretch;
    const float mouthDist = std::sqrt(mu * mu + mv * mv);
    // Grows from 0 at a mouth distance of 0.16 to 1 at contact and lifts the fish toward the
    // surface. At 0.04, with near at 0 and a base depth of 0.3, w is 0.75 and the target depth
    // 0.15, unless floorDepth is larger.
    const float w = std::clamp(1 - mouthDist / 0.16f, 0.0f, 1.0f) * (1 - 0.72f * near);
    F.targetSubmerge = std::max(floorDepth, (1 - w) * F.baseSubmerge + 0.1f * w);
    // The food is near but off to the side, so the fish slows to turn. If it still points well
    // away after 0.9 it gives up, which stops it from circling the food endlessly.
    if (dist < 1.18f * b && facing < 0.68f) {
        if (F.chaseTimer > 0.9f && facing < 0.35f) {
            releaseClaim(i, F);
            F.targetPetalIdx = -1;
            F.chaseTimer = 0;
            F.eatCooldown = std::max(F.eatCooldown, 1.8f);
            pickKoiWanderGoal(F, k.leftU, k.rightU);
            goal = {F.goalU, F.goalV};
            return true;
        }
        F.targetSpeed = base * (0.35f * std::max(facing, 0.0f) + 0.98f);
        F.targetSwimAmp = 0.78f;
    } else {
        const float kk = pellet ? 1.28f : 1.05f;
        F.targetSpeed = base * kk * (0.78f * std::max(facing, 0.0f) * (0.55f * w + 0.45f) + 0.95f);
        F.targetSwimAmp = 0.34f * w + 0.82f;
    }
    const bool floating = pellet || pState[s] >= 0.65f;
    // The bite needs settled food, a close mouth and a nearly straight approach; at size 1 the
    // reach is 0.027. The anchor keeps the food's starting point, from which biteTurn pulls it to
    // the mouth.
    if (floating && mouthDist < 0.009f * F.sizeScale + 0.018f && facing > 0.78f) {
        F.biteProg = 0;
        F.chaseTimer = 0;
        F.biteAnchorU = pLakeU[s];
        F.biteAnchorV = pLakeV[s];
    }
    return true;
}

// Advances a bite by one frame. Progress runs from 0 to 1 in 0.4 seconds: up to 0.62 the fish
// rises and opens its mouth, after that it closes and sinks. This method moves the fish itself,
// including heading, position and spine.
void SceneSimulation::biteTurn(int i, KoiState& F, KoiFrame& k, float base, float floorDepth, float b,
                               float stretch, float depthScale) {
    const float dt = k.dt;
    const int code = koiSpeciesCode(F.signedVariant);
    const float old = F.biteProg;
    const float p = F.biteProg = old + dt / 0.4f;
    float factor = 0;
    if (p < 0.62f) {
        F.gulpPulse = std::sin(p / 0.62f * koimath::pi / 2);
        F.targetSubmerge = floorDepth;
        F.submerge += (floorDepth - F.submerge) * (1 - k.p0001);
        factor = 0.42f;
        F.targetSwimAmp = 0.45f;
    } else {
        // Starts at 1, where the sine of the first part ended, and falls to 0, so the pulse has no
        // jump at 0.62.
        F.gulpPulse = std::max(0.0f, std::cos(std::min(1.0f, (p - 0.62f) / 0.38f) * koimath::pi / 2));
        F.targetSubmerge = std::min(F.baseSubmerge + 0.06f, 0.64f);
        factor = 1.15f;
        F.targetSwimAmp = 0.96f;
    }
    F.targetSpeed = base * factor;
    F.speed += (F.targetSpeed - F.speed) * (1 - k.p005);
    const float ve = F.speed * (0.42f * depthScale + 0.58f);
    // The turn rate is bounded by speed over body length, so a slow or large fish cannot spin on
    // the spot.
    const float limit = ve / std::max(b, 0.022f) * 0.65f;
    F.angVel = std::clamp(F.angVel * k.p004, -limit, limit);
    F.heading = wrapAngle(F.heading + F.angVel * dt);
    const float sh = std::sin(F.heading), ch = std::cos(F.heading);
    const float vTop = std::max(k.H - 0.082f, 0.11f);
    // The inner max keeps the upper bound from dropping below the lower one in a narrow view,
    // which clamp does not allow.
    F.u = std::clamp(F.u + sh * ve * dt / k.aspect, k.leftU + 0.03f,
                     std::max(k.leftU + 0.03f, k.rightU - 0.03f));
    F.v = std::clamp(F.v + ch * ve * dt / stretch, 0.05f, vTop);
    updateKoiSpine(F, b, k.aspect, stretch, dt);
    const float reach = b * (0.022f * F.gulpPulse + 0.296f);
    const float Mu = F.u + sh * reach / k.aspect, Mv = F.v + ch * reach / stretch;

    const int t = F.targetPetalIdx;
    if (t >= 0 && t < totalParticles && p < 0.62f) {
        const auto s = static_cast<std::size_t>(t);
        const float x = std::min(p / 0.48f, 1.0f);
        // Eases the food from the anchor to the mouth and arrives at 0.48, before the meal at
        // 0.62. Progress 0.24 gives x = 0.5 and w = 0.5.
        const float w = 3 * x * x - 2 * x * x * x;
        pLakeU[s] = F.biteAnchorU + (Mu - F.biteAnchorU) * w;
        pLakeV[s] = F.biteAnchorV + (Mv - F.biteAnchorV) * w;
        // Full size until 0.16, then down to 0.06 at 0.62; at 0.39 it is 0.53.
        const float suction = std::max(0.06f, 1 - 0.94f * std::max(0.0f, (p - 0.16f) / 0.46f));
        petalSuctionScale[s] = suction;

        const CoverUvMapping& m = k.mapping;
        const float pu = pLakeU[s], pv = pLakeV[s];
        const float dn = std::clamp((k.H - pv) / std::max(k.H, 0.1f), 0.03f, 1.0f);
        const float q = dn * (0.68f * std::sqrt(dn) + 0.32f);
        const float x0 = (pu - m.center.x - m.parallaxShift.x) / m.scale.x + 0.5f;
        const SceneFloat2 drift = surfaceFlow(x0, dn, q, k.t, audioEnergy, windGust);
        const bool pelletSlot = t >= pelletStartIdx;
        const float gain = pelletSlot ? 1.0f : (1 + 0.04f * pState[s]) * petalSizeScale;
        const float size = pNormSize[s] * 1.167f * k.width * 0.68f * displayInchScale * gain * suction;
        const float px = x0 + drift.x / m.scale.x;
        const float py = (pv - m.center.y - m.parallaxShift.y) / m.scale.y + 0.5f + drift.y / m.scale.y -
                         0.075f * w * size / std::max(k.height, 1.0f);
        // The pond position has just been changed, so the draw record is rewritten to match it,
        // with the same surface drift and the shrunken size.
        ParticleInstanceGPU& rec = gpuInstances[s];
        rec.offsetAndSize = {2 * px - 1, 2 * py - 1, size, size};
        rec.meta.x = std::clamp((0.65f * suction + 0.35f) * pLife[s], 0.0f, 1.0f);
    }
    // Testing the crossing rather than the value makes the meal happen once per bite, even when a
    // long frame jumps from below 0.62 past the end.
    if (old < 0.62f && p >= 0.62f) {
        eatMeal(i, F, k, Mu, Mv);
    }
    if (p >= 1) {
        F.gulpPulse = 0;
        F.biteProg = -1;
        F.spinAccum = 0;
        // While pellets are out the next bite may follow within about a second; otherwise the fish
        // waits several.
        F.eatCooldown = hasActivePellets ? random_.uniform(0.45f, 1.15f) : random_.uniform(3.4f, 7.8f);
        pickKoiWanderGoal(F, k.leftU, k.rightU);
    }
    const float f = code == 5 ? 1.24f : code == 7 ? 0.84f : 1.0f;
    // Small fish beat their tails faster: the rate is divided by a power of the size, floored at
    // 0.52 so tiny sizes do not race.
    F.swimPhase = koimath::wrapPhase(F.swimPhase + dt * f * (F.speed * 80 + 2.1f) /
                                                       std::max(std::pow(F.sizeScale, 0.55f), 0.52f));
}

// The slot's range tells the kind of food, and the kind decides the rewards. Ambient petals feed a
// little but give no coins or trust; breeze petals and pellets give both.
void SceneSimulation::eatMeal(int i, KoiState& F, KoiFrame& k, float Mu, float Mv) {
    (void)i;
    const int t = F.targetPetalIdx;
    enum class Food { none, ambient, breeze, pellet } kind = Food::none;
    if (t >= pelletStartIdx && t < totalParticles) {
        kind = Food::pellet;
    } else if (t >= ambientCount && t < pelletStartIdx) {
        kind = Food::breeze;
    } else if (t >= 0 && t < ambientCount) {
        kind = Food::ambient;
    }
    if (t >= 0 && t < totalParticles) {
        const auto s = static_cast<std::size_t>(t);
        petalClaimedByKoi[s] = -1;
        petalSuctionScale[s] = 1;
        // Ambient petals are respawned at once to keep the scene filled, while breeze petals and
        // pellets simply end. The draw record is blanked either way so the eaten item does not
        // linger.
        if (kind == Food::ambient) {
            spawnSkyParticle(t, std::nullopt, std::nullopt, std::nullopt, true);
        } else {
            pLife[s] = 0;
        }
        gpuInstances[s].meta.x = 0;
    }
    F.targetPetalIdx = -1;
    const float meal = kind == Food::pellet ? 1.0f : kind == Food::breeze ? 0.55f : 0.08f;
    F.mealsEaten = std::min(F.mealsEaten + meal, 1'000'000.0f);
    float g = 0.08f;
    if (kind == Food::pellet) {
        F.trust = std::min(F.trust + 0.085f, 1.0f);
        pondCoins = static_cast<int>(std::min<long long>(static_cast<long long>(pondCoins) + 2, kCoinCap));
        if (onPondCoinsDelta) {
            onPondCoinsDelta(2);
        }
        g = 1;
    } else if (kind == Food::breeze) {
        F.trust = std::min(F.trust + 0.045f, 1.0f);
        pondCoins = static_cast<int>(std::min<long long>(static_cast<long long>(pondCoins) + 1, kCoinCap));
        if (onPondCoinsDelta) {
            onPondCoinsDelta(1);
        }
        g = 0.55f;
    }
    const int code = koiSpeciesCode(F.signedVariant);
    float rate = 0;
    if (code == 5) {
        rate = F.targetSizeScale < 0.72f ? 0.02f : 0.008f;
    } else {
        // Growth slows as the fish nears its genetic maximum. With a maximum of 1.34 and a target
        // size of 0.84, the room of 0.5 is divided by 1.0, so a pellet adds 0.014. The 0.18
        // minimum keeps the steps from shrinking to nothing, and the cap below ends growth.
        rate = 0.028f * std::clamp(std::max(0.0f, F.geneticMax - F.targetSizeScale) /
                                       std::max(F.geneticMax - 0.34f, 0.35f),
                                   0.18f, 1.15f);
    }
    F.targetSizeScale = std::min(F.targetSizeScale + g * rate, F.geneticMax);
    koiSaveDirty = true;
    // Only an adult eating a pellet fills the meter, and only with room in the pond and two adults
    // counted this frame. A later eater in the same frame replaces the preferred parent.
    if (kind == Food::pellet && koiIsAdult(F) && koiCount < maxKoiCapacity && k.adults >= 2) {
        pondBreedingMeter += 0.85f;
        k.preferredParent = i;
    }
    // The cursor wraps around, so a new bite overwrites the oldest entry once the ring is full.
    koiBiteRing[static_cast<std::size_t>(koiBiteCursor)] = {Mu, Mv, simTimeSec, F.sizeScale};
    koiBiteCursor = (koiBiteCursor + 1) % maxKoiBites;
    pushParticles(Mu, Mv, 0.048f, 0.004f);
    if (kind == Food::pellet) {
        const CoverUvMapping& m = k.mapping;
        const float nx = (Mu - m.center.x - m.parallaxShift.x) / m.scale.x + 0.5f;
        const float ny = (Mv - m.center.y - m.parallaxShift.y) / m.scale.y + 0.5f;
        emit("koi_gulp", nx, ny, F.sizeScale, true);
    }
}

// Appends bites younger than 1.75 to the scratch list. Ages come from the simulation clock, and
// the start is restated on the clock of k.t: a bite 0.5 old gets k.t - 0.5. Entries follow ring
// position, which need not be time order.
void SceneSimulation::collectLiveBites(const KoiFrame& k) {
    for (const KoiBiteSlot& slot : koiBiteRing) {
        const double age = simTimeSec - slot.startSimTime;
        if (age >= 0 && age < 1.75 && slot.sizeScale > 0.05f) {
            activeKoiBitesScratch.push_back({slot.u, slot.v, k.t - static_cast<float>(age), slot.sizeScale});
        }
    }
}
