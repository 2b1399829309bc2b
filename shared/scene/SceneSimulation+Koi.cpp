// The koi school: the koi phase of the frame step, one fish's turn (locomotion), the wander goal and
// the spine. Feeding, moods, portals, births, draw records and the pond live in the other
// SceneSimulation+Koi*.cpp files.
#include <algorithm>
#include <cmath>
#include <utility>

#include "shared/scene/KoiMath.h"
#include "shared/scene/KoiRules.h"
#include "shared/scene/SceneSimulation.h"

using koimath::wrapAngle;

// Factor that makes vertical UV distances comparable with horizontal ones scaled by the aspect. It
// falls from about 1.67 at the horizon to 1.34 at v = 0; the floor of 0.04 on r also covers
// positions above the horizon.
float SceneSimulation::koiVerticalStretch(float v) const {
    const float h = std::max(cartridge.horizonUv, 0.08f);
    const float r = std::clamp((h - v) / h, 0.04f, 1.0f);
    return 1.72f - 0.38f * std::pow(r, 0.65f);
}

// Size factor by depth: 1.02 at v = 0, shrinking to about 0.43 near the horizon, or 0.51 when
// koiScreenScale is above 1.05.
float SceneSimulation::koiDepthScale(float v) const {
    const float h = std::max(cartridge.horizonUv, 0.08f);
    const float r = std::clamp((h - v) / h, 0.04f, 1.0f);
    const float c = koiScreenScale > 1.05f ? 0.45f : 0.36f;
    return c + (1.02f - c) * std::pow(r, 0.7f);
}

void SceneSimulation::recoverPetalSuction(const Frame& f) {
    const float grow = 3.5f * f.dt;
    for (std::size_t i = 0; i < petalSuctionScale.size(); ++i) {
        // Claimed petals are left alone. A free one grows back at 3.5 per second, so from 0 it
        // takes about 0.29 seconds.
        if (petalClaimedByKoi[i] < 0 && petalSuctionScale[i] < 1) {
            petalSuctionScale[i] = std::min(petalSuctionScale[i] + grow, 1.0f);
        }
    }
}

// Picks a side first, then a point on it. A goal outside L to R is deliberate: koiTurn reads it as
// a wish to leave through the portal on that side.
void SceneSimulation::pickKoiWanderGoal(KoiState& fish, float L, float R) {
    const float W = std::max(R - L, 0.25f);
    const float h = cartridge.horizonUv;
    const float vMax = h >= 0.15f ? std::max(h - 0.098f, 0.11f) : 0.11f;
    const float innerL = L + 0.1f * W, innerR = R - 0.1f * W, mid = (L + R) / 2;
    bool right = false;
    // Near an edge the fish turns back, except for a 26% chance to head on when that side has a
    // portal and at least three koi are present. In the middle it favours the farther side with
    // 78%.
    if (fish.u < L + 0.3f * W) {
        right = !(hasLeftPondPortal && koiCount >= 3 && random_.chance(0.26f));
    } else if (fish.u > R - 0.3f * W) {
        right = hasRightPondPortal && koiCount >= 3 && random_.chance(0.26f);
    } else {
        right = random_.chance(fish.u < mid ? 0.78f : 0.22f);
    }
    const bool portal = right ? hasRightPondPortal : hasLeftPondPortal;
    if (portal && koiCount >= 2 && random_.chance(0.3f)) {
        fish.goalU = right ? R + W * random_.uniform(0.14f, 0.24f) : L - W * random_.uniform(0.14f, 0.24f);
        fish.goalV = random_.uniform(0.085f, vMax);
        fish.goalTimer = random_.uniform(11, 18);
        return;
    }
    // The goal lies past the middle and, where there is room, at least 0.28 W from the fish. With
    // L = 0, R = 1 and u = 0.5, lo is 0.78 and hi is 0.9. The extra 0.02 keeps the range from
    // inverting.
    if (right) {
        const float lo =
            std::min(std::max(mid + 0.08f * W, fish.u + 0.28f * W), std::max(innerL + 0.05f, innerR - 0.04f));
        const float hi = std::max(lo + 0.02f, innerR);
        fish.goalU = random_.uniform(lo, hi);
    } else {
        // Mirror of the case above: the same fish draws between 0.1 and 0.22.
        const float hi =
            std::max(std::min(innerR - 0.05f, innerL + 0.04f), std::min(fish.u - 0.28f * W, mid - 0.08f * W));
        const float lo = std::min(hi - 0.02f, innerL);
        fish.goalU = random_.uniform(lo, hi);
    }
    fish.goalV = random_.uniform(0.08f, vMax);
    fish.goalTimer = random_.uniform(9, 16.5f);
}

// Drags three points behind the head like a chain and derives the turn and tail bends from their
// angles. Lengths are measured with aspect and stretch applied, then divided back into UV.
void SceneSimulation::updateKoiSpine(KoiState& F, float b, float aspect, float stretch, float dt) const {
    const float seg = std::max(0.2f * b, 0.004f);
    const float sh = std::sin(F.heading), ch = std::cos(F.heading);
    // The first call lays the points straight behind the head, so a new fish starts without a
    // bend.
    if (!F.spineInitialized) {
        const float du = sh * -seg / aspect, dv = ch * -seg / stretch;
        F.spine1U = F.u + du, F.spine1V = F.v + dv;
        F.spine2U = F.u + 2 * du, F.spine2V = F.v + 2 * dv;
        F.spine3U = F.u + 3 * du, F.spine3V = F.v + 3 * dv;
        F.turnBend = F.tailBend = 0;
        F.spineInitialized = true;
        return;
    }
    // Pulls one point to a distance of seg behind the point ahead, along the line that already
    // joins them, and returns the direction of that line. If the two coincide there is no line, so
    // the fallback angle is used and no division by zero occurs.
    auto follow = [&](float aheadU, float aheadV, float& pu, float& pv, float fallback) {
        const float wu = (aheadU - pu) * aspect, wv = (aheadV - pv) * stretch;
        const float len = std::sqrt(wu * wu + wv * wv);
        float nu = 0, nv = 0, a = fallback;
        if (len > 0.0001f) {
            nu = wu / len, nv = wv / len;
            a = std::atan2(nu, nv);
        } else {
            nu = std::sin(fallback), nv = std::cos(fallback);
        }
        pu = aheadU - nu * seg / aspect;
        pv = aheadV - nv * seg / stretch;
        return a;
    };
    // Head to tail order matters: each point follows the already moved one ahead of it.
    const float a1 = follow(F.u, F.v, F.spine1U, F.spine1V, F.heading);
    const float a2 = follow(F.spine1U, F.spine1V, F.spine2U, F.spine2V, a1);
    const float a3 = follow(F.spine2U, F.spine2V, F.spine3U, F.spine3V, a2);
    const float turn = std::clamp(wrapAngle(F.heading - a1) * 1.15f, -0.78f, 0.78f);
    // Angle differences are wrapped before blending, because 3.1 and -3.1 radians are about 0.08
    // apart, not 6.2.
    const float tail =
        std::clamp(wrapAngle(F.heading - (a2 + 0.55f * wrapAngle(a3 - a2))) * 1.08f, -1.18f, 1.18f);
    // pow runs again only when dt changes, so fish sharing a frame share the result. At 60 frames
    // per second the ease is about 0.095.
    if (dt != spineDt_) {
        spineDt_ = dt;
        spineEase_ = 1 - std::pow(0.0025f, dt);
    }
    const float k = spineEase_;
    F.turnBend += (turn - F.turnBend) * k;
    F.tailBend += (tail - F.tailBend) * k;
}

void SceneSimulation::stepKoiPhase(const Frame& f) {
    // Cleared ahead of the early return, so bites from an earlier frame do not linger when the koi
    // or the water are gone.
    activeKoiBitesScratch.clear();
    if (koiCount < 1 || !cartridge.waterEnabled) {
        return;
    }
    recoverPetalSuction(f);

    KoiFrame k;
    k.dt = f.dt;
    k.t = f.t;
    k.H = f.H;
    k.aspect = textureAspect();
    k.mapping = f.mapping;
    k.leftU = f.mapping.center.x - f.mapping.scale.x / 2;
    k.rightU = f.mapping.center.x + f.mapping.scale.x / 2;
    k.Wp = std::max(k.rightU - k.leftU, 0.25f);
    k.sx = f.mapping.scale.x;
    k.width = f.width;
    k.height = f.height;
    const float dt = f.dt;
    // Each power is the share of a gap left after dt, so easing does not depend on the frame rate:
    // two half steps multiply to one whole step. Computing them once spares a pow per fish.
    k.p032 = std::pow(0.32f, dt), k.p038 = std::pow(0.38f, dt), k.p047 = std::pow(0.47f, dt);
    k.p056 = std::pow(0.56f, dt), k.p014 = std::pow(0.14f, dt), k.p0045 = std::pow(0.045f, dt);
    k.p0032 = std::pow(0.032f, dt), k.p066 = std::pow(0.66f, dt), k.p048 = std::pow(0.48f, dt);
    k.p057 = std::pow(0.57f, dt), k.p0014 = std::pow(0.014f, dt), k.p0038 = std::pow(0.038f, dt);
    k.p035 = std::pow(0.35f, dt), k.p0001 = std::pow(0.001f, dt), k.p005 = std::pow(0.05f, dt);
    k.p004 = std::pow(0.04f, dt);

    // Breeding trickle.
    int breeders = 0;
    for (const KoiState& fish : koiSchool) {
        if (koiIsAdult(fish)) {
            ++k.adults;
            breeders += fish.mealsEaten >= 14 ? 1 : 0;
        }
    }
    // Needs two adults with at least 14 meals and room in the pond. At 0.012 per second the meter
    // gains 1 in about 83 seconds.
    if (breeders >= 2 && koiCount < maxKoiCapacity) {
        pondBreedingMeter += 0.012f * f.dt;
    }

    pondSparTimer -= f.dt;
    pondSchoolTimer -= f.dt;
    pondStartleTimer -= f.dt;
    // Reset before the turns, which append to the exit list and use the count to see how many fish
    // remain.
    pendingExitCount_ = 0;
    runPondEvents(k);

    // Each fish moves on its own copy; rules that touch other fish change the stored ones. The copy is
    // moved out and back: the stored numbers stay as they were, and no rule reads the texts of the fish
    // whose turn it is from the school, so no text is copied.
    for (int i = 0; i < koiCount; ++i) {
        KoiState fish = std::move(koiSchool[static_cast<std::size_t>(i)]);
        koiTurn(i, fish, k);
        koiSchool[static_cast<std::size_t>(i)] = std::move(fish);
    }

    // Exits wait until the loop is over, so the fish indices stored in pendingExits_ hold while
    // the turns run.
    carryOutExits();
    if (koiCount >= 1) {
        runBirthTrigger(k);
    }
    // A write that failed on the writer's thread waits for the next autosave interval.
    if (pondSaveWorker_ && pondSaveWorker_->failedWrites() != seenPondSaveFailures_) {
        seenPondSaveFailures_ = pondSaveWorker_->failedWrites();
        koiSaveDirty = true;
    }
    // Changes are saved at most every 6 simulated seconds; a pending retry skips that wait.
    if ((koiSaveDirty && simTimeSec - lastKoiAutoSaveSimTime >= 6) || pondSaveRetry_) {
        savePond(pondSaveRetry_);
    }
    // Runs after movement, exits and births, so bites and records describe the school as this
    // frame leaves it.
    collectLiveBites(k);
    writeKoiRecords(k);
}

// One fish's frame: ease its size and timers, then either run the bite or choose a goal, steer,
// move and handle the edges. The order matters because the goal decides whether an exit is armed,
// and an armed exit changes both the wall push and the final bounds.
void SceneSimulation::koiTurn(int i, KoiState& F, KoiFrame& k) {
    const float dt = k.dt;
    const int code = koiSpeciesCode(F.signedVariant);
    // About 68% of the size gap closes per second. The base depth follows from the size, so it is
    // recomputed with it.
    if (std::fabs(F.targetSizeScale - F.sizeScale) > 0.0005f) {
        F.sizeScale += (F.targetSizeScale - F.sizeScale) * (1 - k.p032);
        F.baseSubmerge = koiBaseSubmerge(code, F.sizeScale);
    }
    const float base = koiBaseSpeed(code, F.sizeScale, F.personalityTempo);
    const float dn = std::clamp((k.H - F.v) / std::max(k.H, 0.1f), 0.02f, 1.0f);
    // Reaches 1 close to the horizon and 0 from dn = 0.48 on. With H = 0.5 and v = 0.4, dn is 0.2,
    // near about 0.82 and floorDepth about 0.38.
    const float near = std::clamp((0.48f - dn) / 0.34f, 0.0f, 1.0f);
    const float floorDepth = 0.08f + 0.36f * near;
    if (F.eatCooldown > 0) {
        F.eatCooldown = std::max(F.eatCooldown - dt, 0.0f);
    }
    if (F.socialCooldown > 0) {
        F.socialCooldown = std::max(F.socialCooldown - dt, 0.0f);
    }
    // Small fish lose their kick fastest: after a second 38% is left, against 56% for large ones.
    F.kickBoost *= F.sizeScale > 1.45f ? k.p056 : F.sizeScale < 0.95f ? k.p038 : k.p047;
    if (F.mood != KoiMood::calmGlide) {
        F.moodTimer -= dt;
        if (F.moodTimer <= 0) {
            F.mood = KoiMood::calmGlide;
            F.rivalIdx = -1;
            pickKoiWanderGoal(F, k.leftU, k.rightU);
        }
    }
    const float stretch = koiVerticalStretch(F.v);
    const float depthScale = koiDepthScale(F.v);
    const float b = depthScale * 0.112f * F.sizeScale * koiScreenScale;
    // Done before the bite branch, which returns ahead of the spine update at the end of the turn.
    if (!F.spineInitialized) {
        updateKoiSpine(F, b, k.aspect, stretch, dt);
    }
    if (F.biteProg >= 0) {
        biteTurn(i, F, k, base, floorDepth, b, stretch, depthScale);
        return;
    }

    // A working copy, so this turn can steer somewhere other than the stored goal. Feeding has
    // first say, and the mood applies when the fish is not fed.
    SceneFloat2 goal{F.goalU, F.goalV};
    const bool fed = feedKoi(i, F, k, base, floorDepth, b, stretch, near, goal);
    if (!fed) {
        moodRule(i, F, k, base, floorDepth, stretch, near, goal);
    }
    SceneFloat2 sep{0, 0};
    if (neighbourPass(i, F, k, floorDepth, stretch, sep)) {
        goal = {F.goalU, F.goalV};
    }

    // Exit arming.
    const float sh0 = std::sin(F.heading);
    // Fish that have already left this frame are subtracted. Of two koi, once the first is listed,
    // remaining is 1 and the second cannot arm an exit.
    const int remaining = koiCount - pendingExitCount_;
    const bool free = (F.mood == KoiMood::calmGlide || F.mood == KoiMood::dashBurst) && F.targetPetalIdx < 0;
    const bool leftExit = hasLeftPondPortal && remaining >= 2 && free &&
                          (goal.x < k.leftU + 0.01f || (F.u < k.leftU + 0.03f && sh0 < -0.15f));
    const bool rightExit = hasRightPondPortal && remaining >= 2 && free &&
                           (goal.x > k.rightU - 0.01f || (F.u > k.rightU - 0.03f && sh0 > 0.15f));
    const bool chasing = F.targetPetalIdx >= 0;

    float pushU = 0, pushV = 0;
    // A fish after food ignores the soft walls; otherwise they could hold it away from a target
    // near the edge.
    if (!chasing) {
        const float wallL = k.leftU + 0.13f * k.Wp, wallR = k.rightU - 0.13f * k.Wp;
        const float soft = std::max(0.13f * k.Wp, 0.04f);
        if (F.u < wallL && !leftExit) {
            // The push grows linearly inside the margin: with leftU = 0 and Wp = 1, a fish at
            // 0.065 gets half of 0.18.
            pushU = 0.18f * (wallL - F.u) / soft;
        } else if (F.u > wallR && !rightExit) {
            pushU = -0.18f * (F.u - wallR) / soft;
        }
        const float x = cartridge.flipHorizontal ? 1 - F.u : F.u;
        const float hTop = std::max(k.H - 0.095f, 0.13f);
        // On the tree's side the ceiling drops to 0.425 at most, to match the area the tree
        // covers.
        const float top = hasSwayingSakuraTree && x < 0.46f ? std::min(0.425f, hTop) : hTop;
        if (F.v < 0.1f) {
            pushV = 0.16f * (0.1f - F.v) / 0.1f;
        } else if (F.v > top) {
            pushV = -0.2f * (F.v - top) / 0.055f;
        }
    }

    // Steering.
    const float Du = (goal.x - F.u) * k.aspect + sep.x + pushU;
    const float Dv = (goal.y - F.v) * stretch + sep.y + pushV;
    float desired = F.heading;
    // With almost no pull in any direction atan2 would give an arbitrary angle, so the heading is
    // kept.
    if (std::fabs(Du) + std::fabs(Dv) > 0.0005f) {
        const bool wiggles = !chasing && (F.mood == KoiMood::calmGlide || F.mood == KoiMood::dashBurst ||
                                          F.mood == KoiMood::tandemSchool);
        // The index shifts the phase, so the fish do not sway in step.
        desired =
            std::atan2(Du, Dv) + (wiggles ? 0.08f * std::sin(1.7f * static_cast<float>(i) + 0.34f * k.t) : 0);
    }
    const float err = wrapAngle(desired - F.heading);
    const float e = std::min(std::fabs(err) / 1.15f, 1.0f);
    // Sharp turns need speed, because the turn rate below is proportional to it: from an error of
    // 1.15 radians on, the target is at least 1.48 times base.
    if (std::fabs(err) > 0.42f) {
        F.targetSpeed = std::max(F.targetSpeed, base * (0.46f * e + 1.02f));
    }
    const float rate = F.targetSpeed > F.speed ? k.p0032
                       : F.sizeScale > 1.45f   ? k.p066
                       : F.sizeScale < 0.95f   ? k.p048
                                               : k.p057;
    F.speed += (F.targetSpeed - F.speed) * (1 - rate);
    const float ve = F.speed * (0.42f * depthScale + 0.58f);

    float a = 0.96f, c = 1.18f, m = k.p0038;
    if (F.mood == KoiMood::startled || F.mood == KoiMood::sparChase || F.mood == KoiMood::sparEvade) {
        a = 1.42f, c = 1.75f, m = k.p0014;
    } else if (chasing) {
        a = 1.16f, c = 1.45f, m = k.p0014;
    }
    const float X = a * 1.08f / std::max(std::pow(F.sizeScale, 0.34f), 0.72f);
    const float Y = c * err;
    // Soft limit on the turn: for small errors G is close to Y, for large ones it approaches X. X
    // = 1 with Y = 1 gives 0.71, and with Y = 10 about 0.995.
    const float G = X * Y / std::max(std::sqrt(X * X + Y * Y), 1e-9f);
    const float wanted = ve / std::max(b, 0.022f) * G;
    F.angVel += (wanted - F.angVel) * (1 - m);
    F.heading = wrapAngle(F.heading + F.angVel * dt);
    // A fading sum of signed turning. Weaving cancels out, while steady circling builds up; past
    // 3.6 radians the fish gives up its food and picks a new goal, which breaks the orbit.
    F.spinAccum = F.spinAccum * k.p035 + F.angVel * dt;
    if (std::fabs(F.spinAccum) > 3.6f) {
        // Has to come before targetPetalIdx is cleared, since the claim is found through it.
        releaseClaim(i, F);
        F.targetPetalIdx = -1;
        F.eatCooldown = std::max(F.eatCooldown, 2.4f);
        F.chaseTimer = 0;
        F.spinAccum = 0;
        F.mood = KoiMood::calmGlide;
        pickKoiWanderGoal(F, k.leftU, k.rightU);
    }

    const float sh = std::sin(F.heading), ch = std::cos(F.heading);
    // Speed is in scaled units, so dividing by aspect and stretch turns the step back into UV.
    F.u += sh * ve * dt / k.aspect;
    F.v += ch * ve * dt / stretch;
    updateKoiSpine(F, b, k.aspect, stretch, dt);

    F.submerge += (F.targetSubmerge - F.submerge) * (1 - k.p014);
    F.swimAmp += (std::min(0.42f * std::fabs(F.turnBend) + 0.18f * e, 0.46f) + F.targetSwimAmp - F.swimAmp) *
                 (1 - k.p0045);

    // Exit through a portal, else the hard bounds.
    int side = 0;
    if (leftExit && F.u < k.leftU - 0.062f * k.sx && sh < 0) {
        side = -1;
    } else if (rightExit && F.u > k.rightU + 0.062f * k.sx && sh > 0) {
        side = 1;
    }
    // Packet and exit share one index. When either array is full the fish stays and falls through
    // to the bounds.
    if (side != 0 && pendingExitCount_ < static_cast<int>(pendingExits_.size()) &&
        static_cast<std::size_t>(pendingExitCount_) < exitPackets_.size()) {
        exitPackets_[static_cast<std::size_t>(pendingExitCount_)] = makeTransferPacket(F, k.H);
        pendingExits_[static_cast<std::size_t>(pendingExitCount_)] = {i, side};
        ++pendingExitCount_;
    } else {
        // An armed exit allows 0.0868 sx beyond the edge, enough to cross the exit line at 0.062
        // sx. Otherwise the fish is held 0.032 sx inside.
        const float lo = k.leftU + (leftExit ? -0.0868f * k.sx : 0.032f * k.sx);
        const float hi = k.rightU + (rightExit ? 0.0868f * k.sx : -0.032f * k.sx);
        const float vTop = std::max(k.H - 0.082f, 0.11f);
        if (F.u < lo || F.u > hi || F.v < 0.05f || F.v > vTop) {
            // std::clamp needs its upper bound not below the lower one, which a very narrow view
            // could break.
            F.u = std::clamp(F.u, lo, std::max(lo, hi));
            F.v = std::clamp(F.v, 0.05f, vTop);
            // A new goal keeps the fish from pressing against the bound; one that is leaving or
            // chasing keeps its own.
            if (!leftExit && !rightExit && F.targetPetalIdx < 0) {
                pickKoiWanderGoal(F, k.leftU, k.rightU);
            }
        }
    }

    // The tail beats faster with speed relative to body size, with a kick and with turning; the
    // constant 0.92 keeps it moving at rest.
    const float phaseRate = ve / std::max(0.112f * F.sizeScale, 0.042f) * 6.4f +
                            F.kickBoost * 1.8f / std::max(std::pow(F.sizeScale, 0.45f), 0.65f) + 0.92f +
                            0.95f * std::fabs(F.angVel);
    const float fsp = code == 5 ? 1.28f : code == 7 ? 0.86f : 1.0f;
    F.swimPhase = koimath::wrapPhase(F.swimPhase + phaseRate * dt * fsp);
}

// Frees the petal only if this fish holds the claim, so another fish's claim survives.
// targetPetalIdx is left for the caller to clear.
void SceneSimulation::releaseClaim(int i, KoiState& fish) {
    const int t = fish.targetPetalIdx;
    if (t >= 0 && t < totalParticles && static_cast<std::size_t>(t) < petalClaimedByKoi.size() &&
        petalClaimedByKoi[static_cast<std::size_t>(t)] == i) {
        petalClaimedByKoi[static_cast<std::size_t>(t)] = -1;
        petalSuctionScale[static_cast<std::size_t>(t)] = 1;
    }
}
