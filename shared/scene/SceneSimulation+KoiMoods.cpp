// Koi moods and social behaviour: the pond events (spar, school, startle), the rule of each mood, the
// calm rules and the neighbour pass.
#include <algorithm>
#include <cmath>

#include "shared/scene/KoiMath.h"
#include "shared/scene/KoiRules.h"
#include "shared/scene/SceneSimulation.h"

namespace {

// A koi is idle only in calmGlide with no bite running (biteProg below zero) and no target petal.
// Every pond event picks its fish through this test, so an event does not pull a koi off food or
// out of another mood.
bool idle(const KoiState& f) {
    return f.mood == KoiMood::calmGlide && f.biteProg < 0 && f.targetPetalIdx < 0;
}

float stretchedDistance(const KoiState& a, float u, float v, float aspect, float stretch) {
    return std::hypot((u - a.u) * aspect, (v - a.v) * stretch);
}

} // namespace

// Runs three events, each gated by its own timer, which is re-armed here but not counted down
// here. A koi given a mood by an earlier event is no longer idle for the later ones in the same
// call. While pellets are active nothing fires and the timers stay expired, so an event can fire
// on the first call after the pellets are gone.
void SceneSimulation::runPondEvents(KoiFrame& k) {
    const int n = koiCount;
    const bool pellets = hasActivePellets;
    auto at = [this](int i) -> KoiState& { return koiSchool[static_cast<std::size_t>(i)]; };

    if (pondSparTimer <= 0 && n >= 3 && !pellets) {
        // Re-arming before the search means that a round without a suitable pair still waits 3.8
        // to 8.2 instead of scanning the school again on the next call.
        pondSparTimer = random_.uniform(3.8f, 8.2f);
        const int start = random_.index(n);
        // The scan starts at a random koi and wraps round, so low indices are not favoured: with n
        // = 5 and start = 3 the order is 3, 4, 0, 1, 2.
        for (int s = 0; s < n; ++s) {
            const int i = (s + start) % n;
            KoiState& a = at(i);
            // Only this first koi must be clear of the pond edges; its partner is not tested for
            // position, just for being near it.
            if (!(idle(a) && a.socialCooldown <= 0 && a.sizeScale >= 0.42f &&
                  koiSpeciesCode(a.signedVariant) != 7 && a.u >= k.leftU + 0.1f && a.u <= k.rightU - 0.1f &&
                  a.v <= k.H - 0.11f)) {
                continue;
            }
            const float stretch = koiVerticalStretch(a.v);
            int partner = -1;
            for (int j = 0; j < n; ++j) {
                const KoiState& b = at(j);
                if (j == i || !idle(b) || b.socialCooldown > 0 || b.sizeScale < 0.4f ||
                    koiSpeciesCode(b.signedVariant) == 7 || std::fabs(a.sizeScale - b.sizeScale) > 0.58f) {
                    continue;
                }
                const float d = stretchedDistance(a, b.u, b.v, k.aspect, stretch);
                // The first match by index wins, not the nearest koi, and one closer than 0.04 is
                // passed over.
                if (d > 0.04f && d < 0.22f) {
                    partner = j;
                    break;
                }
            }
            if (partner < 0) {
                continue;
            }
            // The larger koi chases. The comparison is strict, so at equal size koi i becomes the
            // chaser.
            const int chaser = at(partner).sizeScale > a.sizeScale ? partner : i;
            const int evader = chaser == i ? partner : i;
            const float T = random_.uniform(1.6f, 2.9f);
            KoiState& c = at(chaser);
            c.mood = KoiMood::sparChase;
            c.moodTimer = T;
            // The pair is linked by school index, each holding the other's. moodRule looks the
            // rival up again through that index, so reordering or removing koi during a spar would
            // point it at a different fish.
            c.rivalIdx = evader;
            c.socialCooldown = random_.uniform(5.5f, 10.5f);
            c.kickBoost = random_.uniform(1.05f, 1.45f);
            KoiState& e = at(evader);
            e.mood = KoiMood::sparEvade;
            // The evader's mood outlasts the chaser's by 0.35, so it is still fleeing when the
            // chase times out: T = 2.0 gives 2.0 and 2.35.
            e.moodTimer = T + 0.35f;
            e.rivalIdx = chaser;
            e.socialCooldown = random_.uniform(5.5f, 10.5f);
            e.kickBoost = random_.uniform(1.2f, 1.6f);
            break;
        }
    }

    if (pondSchoolTimer <= 0 && n >= 3 && !pellets) {
        pondSchoolTimer = random_.uniform(2.8f, 5.6f);
        const int start = random_.index(n);
        for (int s = 0; s < n; ++s) {
            const int l = (s + start) % n;
            const KoiState& leader = at(l);
            // The leader is only read and keeps its own mood, so its social cooldown does not
            // matter. It may be larger (up to 1.55) than a follower may be (up to 1.38).
            if (!idle(leader) || leader.sizeScale > 1.55f) {
                continue;
            }
            const float stretch = koiVerticalStretch(leader.v);
            const float lu = leader.u, lv = leader.v;
            int followers = 0;
            for (int j = 0; j < n && followers < 2; ++j) {
                KoiState& f = at(j);
                if (j == l || !idle(f) || f.socialCooldown > 0 || f.sizeScale > 1.38f) {
                    continue;
                }
                const float d = std::hypot((f.u - lu) * k.aspect, (f.v - lv) * stretch);
                // Written as a negated range so that a distance that is not a number is rejected
                // too.
                if (!(d > 0.045f && d < 0.25f)) {
                    continue;
                }
                f.mood = KoiMood::tandemSchool;
                f.moodTimer = random_.uniform(3.2f, 6.2f);
                f.rivalIdx = l;
                f.socialCooldown = random_.uniform(4, 8);
                // Joining a school can raise the kick already under way but not lower it.
                f.kickBoost = std::max(f.kickBoost, random_.uniform(0.45f, 0.85f));
                ++followers;
            }
            // The next leader is tried only if this one drew no follower, so one event forms at
            // most one school of a leader and two koi.
            if (followers > 0) {
                break;
            }
        }
    }

    if (pondStartleTimer <= 0 && n >= 2 && !pellets) {
        pondStartleTimer = random_.uniform(8.5f, 16.5f);
        int chosen = -1, seen = 0;
        for (int i = 0; i < n; ++i) {
            const KoiState& f = at(i);
            if (idle(f) && f.socialCooldown <= 0) {
                ++seen;
                // Picks evenly in one pass without a list: the k-th eligible koi replaces the
                // choice with chance 1/k. With three, the last wins 1/3 and the second keeps 1/2
                // times 2/3, which is also 1/3.
                if (seen == 1 || random_.chance(1.0f / static_cast<float>(seen))) {
                    chosen = i;
                }
            }
        }
        if (chosen >= 0) {
            KoiState& f = at(chosen);
            const float sign = random_.coin() ? 1.0f : -1.0f;
            // The koi bolts to one side of its heading, by about 66 to 123 degrees, not straight
            // ahead.
            const float bearing = f.heading + sign * random_.uniform(1.15f, 2.15f);
            startleKoi(f, bearing, k.H, koiVerticalStretch(f.v), 0.9f);
            if (f.submerge < 0.56f) {
                const SceneFloat2 p = lakeUVToScreen(f.u, f.v, k.width, k.height);
                addRipple(true, p.x, p.y, 0.28f);
            }
        }
    }
}

// Sets the targets and the goal of one koi for this step. A case that handles the koi returns; a
// case that breaks, like the default, goes on to calmRules in the same step, so goal is written on
// every path.
void SceneSimulation::moodRule(int i, KoiState& F, KoiFrame& k, float base, float floorDepth, float stretch,
                               float near, SceneFloat2& goal) {
    const float dt = k.dt;
    const int n = koiCount;
    // The floor of 0.12 keeps this upper bound above the lower bound of 0.08 in the clamps below;
    // std::clamp is undefined when its bounds cross.
    const float hE = std::max(k.H - 0.095f, 0.12f);
    const float t = k.t;
    // Checks only that the index is in range and not the koi itself; the rival's mood is not
    // looked at. An unlinked koi holds -1 and fails here.
    auto validRival = [&](int r) { return r >= 0 && r != i && r < n; };

    switch (F.mood) {
    // Keeps heading for the stored goal without choosing a new one. With kickBoost 1 the speed is
    // 2.47 times base.
    case KoiMood::startled:
        goal = {F.goalU, F.goalV};
        F.targetSpeed = base * (0.72f * F.kickBoost + 1.75f);
        F.targetSwimAmp = 1.22f;
        F.gulpPulse = std::max(0.0f, F.gulpPulse - 4 * dt);
        return;
    case KoiMood::sparChase: {
        // Without a valid rival the koi follows the calm rules for this step with its mood
        // unchanged, whereas losing the rival by distance below also resets the mood.
        if (!validRival(F.rivalIdx)) {
            break;
        }
        KoiState& r = koiSchool[static_cast<std::size_t>(F.rivalIdx)];
        const float d = std::hypot((r.u - F.u) * k.aspect, (r.v - F.v) * stretch);
        if (d >= 0.28f) {
            F.mood = KoiMood::calmGlide;
            F.rivalIdx = -1;
            break;
        }
        F.targetSubmerge = std::clamp(r.submerge + 0.02f, 0.32f, 0.74f);
        // The gap term saturates at d = 0.2. With kickBoost 1.2 the chaser then aims at 2.72 times
        // its base speed, but at d = 0.02 only at about 2.32, so it closes in fast and eases off
        // near the rival.
        F.targetSpeed = base * (0.45f * std::min(5 * d, 1.0f) + 1.85f + 0.35f * F.kickBoost);
        F.targetSwimAmp = 1.2f;
        F.gulpPulse = d < 0.085f ? 0.38f : std::max(0.0f, F.gulpPulse - 3 * dt);
        // Contact depends on both sizes: 1.0 and 0.8 touch below 0.079. Both koi leave the spar
        // here and both links are cut at once, so the rival does not go on evading a chaser that
        // has stopped.
        if (d < (F.sizeScale + r.sizeScale) * 0.044f) {
            if (F.submerge < 0.62f) {
                const SceneFloat2 p = lakeUVToScreen((F.u + r.u) / 2, (F.v + r.v) / 2, k.width, k.height);
                addRipple(true, p.x, p.y, 0.34f);
            }
            // Angles are measured from the v axis, with u first in atan2, so sine gives the u part
            // and cosine the v part, as with heading. This one points from the chaser to the
            // rival.
            const float a = std::atan2((r.u - F.u) * k.aspect, (r.v - F.v) * stretch);
            r.mood = KoiMood::dashBurst;
            r.moodTimer = 1.35f;
            r.rivalIdx = -1;
            r.kickBoost = 1.45f;
            // The rival is sent onward along the contact line and the chaser back the other way.
            // The turns of 0.55 and 0.65 radians make both veer off instead of parting in a
            // straight line.
            r.goalU = std::clamp(r.u + 0.26f * std::sin(a + 0.55f), 0.09f, 0.91f);
            r.goalV = std::clamp(r.v + 0.14f * std::cos(a + 0.55f) / stretch, 0.08f, hE);
            F.mood = KoiMood::dashBurst;
            F.moodTimer = 1.2f;
            F.rivalIdx = -1;
            F.kickBoost = 1.15f;
            F.goalU = std::clamp(F.u - 0.24f * std::sin(a - 0.65f), 0.09f, 0.91f);
            F.goalV = std::clamp(F.v - 0.13f * std::cos(a - 0.65f) / stretch, 0.08f, hE);
            goal = {F.goalU, F.goalV};
        } else {
            // Aims behind the rival's centre by a distance that grows with its size, 0.042 for
            // size 1.5, so the chaser trails it until contact.
            const float back = 0.028f * r.sizeScale;
            goal = {r.u - std::sin(r.heading) * back / k.aspect, r.v - std::cos(r.heading) * back / stretch};
        }
        return;
    }
    case KoiMood::sparEvade: {
        if (!validRival(F.rivalIdx)) {
            break;
        }
        const KoiState& r = koiSchool[static_cast<std::size_t>(F.rivalIdx)];
        const float d = std::max(std::hypot((F.u - r.u) * k.aspect, (F.v - r.v) * stretch), 0.001f);
        if (d >= 0.3f) {
            F.mood = KoiMood::calmGlide;
            F.rivalIdx = -1;
            break;
        }
        // Flees directly away from the rival with a weave of up to 0.48 radians to either side.
        // The index shifts the phase, so koi do not weave in step.
        const float dir = std::atan2((F.u - r.u) * k.aspect, (F.v - r.v) * stretch) +
                          0.48f * std::sin(1.9f * static_cast<float>(i) + 5.8f * t);
        // The inner max keeps the upper bound from falling below the lower one when the visible
        // range is very narrow.
        goal = {std::clamp(F.u + 0.24f * std::sin(dir), k.leftU + 0.09f,
                           std::max(k.leftU + 0.09f, k.rightU - 0.09f)),
                std::clamp(F.v + 0.16f * std::cos(dir) / stretch, 0.08f, hE)};
        F.targetSpeed = base * (0.4f * F.kickBoost + 1.95f);
        F.targetSwimAmp = 1.24f;
        F.gulpPulse = 0;
        return;
    }
    case KoiMood::tandemSchool: {
        if (!validRival(F.rivalIdx)) {
            break;
        }
        const KoiState& L = koiSchool[static_cast<std::size_t>(F.rivalIdx)];
        const float d = std::hypot((L.u - F.u) * k.aspect, (L.v - F.v) * stretch);
        // A follower joins below 0.25 but lets go only at 0.32, so it is not dropped the moment it
        // drifts. A leader that starts to bite also ends the school.
        if (d >= 0.32f || L.biteProg >= 0) {
            F.mood = KoiMood::calmGlide;
            F.rivalIdx = -1;
            break;
        }
        // The place in formation is behind the leader and to one side, chosen by the follower's
        // odd or even index. Two koi of size 1.0 give S = 2, so 0.094 back and 0.056 sideways.
        const float S = L.sizeScale + F.sizeScale;
        const float back = 0.036f * S + 0.022f;
        const float side = (i % 2 == 1 ? -1.0f : 1.0f) * 0.028f * S;
        const float s = std::sin(L.heading), c = std::cos(L.heading);
        goal = {std::clamp(L.u + (side * c - back * s) / k.aspect, k.leftU + 0.06f,
                           std::max(k.leftU + 0.06f, k.rightU - 0.06f)),
                std::clamp(L.v + (-side * s - back * c) / stretch, 0.075f, std::max(k.H - 0.088f, 0.12f))};
        // Even and odd followers swim slightly below and above the leader's depth. The floor is
        // applied last, so it wins over the cap of 0.62.
        F.targetSubmerge =
            std::max(floorDepth + 0.04f, std::min(L.submerge + (i % 2 == 0 ? 0.04f : -0.03f), 0.62f));
        // Speed follows the leader's: 0.96 of it at no distance, 1.24 at 0.1 and at most 1.58. A
        // close follower falls back a little instead of overrunning the leader, and the max below
        // keeps it moving behind a slow one.
        const float f = std::clamp(2.8f * d + 0.96f, 0.86f, 1.58f);
        F.targetSpeed = std::max(0.95f * base, f * L.speed);
        F.targetSwimAmp = std::min(0.34f * f + 0.56f, 1.22f);
        F.gulpPulse = std::max(0.0f, F.gulpPulse - 3 * dt);
        return;
    }
    default:
        break;
    }
    calmRules(i, F, k, base, floorDepth, stretch, near, goal);
}

// Tries the pointer, then the parent, then wandering; the first that applies returns. It also
// serves dashBurst. The goal and kick timers run only in the wander part, so they stand still
// while a koi follows the pointer or its parent.
void SceneSimulation::calmRules(int i, KoiState& F, KoiFrame& k, float base, float floorDepth, float stretch,
                                float near, SceneFloat2& goal) {
    const float dt = k.dt;
    const float t = k.t;
    const float fi = static_cast<float>(i);
    // A slow sway between -1 and 1. The index shifts the phase and picks one of four rates from
    // 0.68 to 1.10, so the school does not pulse together.
    const float wob = std::sin(t * (static_cast<float>(i % 4) * 0.14f + 0.68f) + 2.399f * fi);
    const float wob01 = 0.5f * wob + 0.5f;

    // Come to a pointer resting over the water.
    if (waterCalmHoverTime > 0.8f && waterCalmHoverTime < 3.4f && F.trust >= 0.28f) {
        const SceneFloat2 p = screenToLakeUV(rawMouse.x, rawMouse.y, k.width, k.height);
        if (p.y < std::max(k.H - 0.085f, 0.14f)) {
            const float d = std::hypot((p.x - F.u) * k.aspect, (p.y - F.v) * stretch);
            // Koi nearer than 0.085 are left to the rules below, so they do not press on to the
            // pointer itself.
            if (d > 0.085f && d < 0.34f) {
                // Attraction falls with distance and with near: d = 0.14 and near = 0 give 0.5.
                // From 0.28 to 0.34 it is zero, yet the pointer is still the goal.
                const float a = std::clamp(1 - d / 0.28f, 0.0f, 1.0f) * (1 - 0.75f * near);
                F.targetSubmerge =
                    std::max(floorDepth + 0.06f, (1 - 0.55f * a) * F.baseSubmerge + 0.55f * a * 0.18f);
                F.targetSpeed = base * ((1 - a) * 0.45f + 0.72f);
                F.targetSwimAmp = 0.22f * a + 0.62f;
                // Only the part of the sine above 0.65 counts, which makes short gulps with
                // pauses; dividing by 0.35 rescales it to 0..1 before the peak of 0.38.
                F.gulpPulse =
                    F.trust * a * std::max(0.0f, std::sin(2.1f * fi + 3.2f * t) - 0.65f) / 0.35f * 0.38f;
                goal = {std::clamp(p.x, k.leftU + 0.08f, std::max(k.leftU + 0.08f, k.rightU - 0.08f)),
                        std::clamp(p.y, 0.075f, std::max(k.H - 0.09f, 0.12f))};
                return;
            }
        }
    }

    // Follow the parent, here or toward the screen where it swims.
    if (F.sizeScale < 0.54f && F.parentId) {
        const float hParent = std::max(k.H - 0.09f, 0.12f);
        if (auto pi = indexOfKoi(*F.parentId)) {
            const KoiState& P = koiSchool[static_cast<std::size_t>(*pi)];
            const float kk = 0.068f * P.sizeScale + 0.032f;
            float fu = P.u - std::sin(P.heading) * kk / k.aspect;
            float fv = P.v - std::cos(P.heading) * kk / stretch;
            // With a portal on either side the point behind the parent may lie outside the view,
            // so a young koi can follow it out.
            if (!hasLeftPondPortal && !hasRightPondPortal) {
                fu = std::clamp(fu, k.leftU + 0.05f, std::max(k.leftU + 0.05f, k.rightU - 0.05f));
            }
            fv = std::clamp(fv, 0.07f, hParent);
            const float d = std::hypot((fu - F.u) * k.aspect, (fv - F.v) * stretch);
            F.targetSubmerge = std::min(P.submerge + 0.06f, 0.74f);
            // Close in, it drops to 0.78 of the parent's speed to avoid overshooting. Further away
            // it catches up: at d = 0.1 it aims at 1.36 times that speed.
            F.targetSpeed = d < 0.035f ? 0.78f * P.speed
                                       : std::max(0.8f * base, P.speed * (std::min(4.2f * d, 0.55f) + 0.94f));
            F.targetSwimAmp = 0.26f * wob01 + 0.64f;
            F.gulpPulse = std::max(0.0f, F.gulpPulse - 3 * dt);
            goal = {fu, fv};
            return;
        }
        if (koiCount >= 2 && externalParentPortalLookup) {
            const int side = externalParentPortalLookup(*F.parentId);
            if ((side < 0 && hasLeftPondPortal) || (side > 0 && hasRightPondPortal)) {
                // The parent is not in this school, so the young koi aims past the edge it lies
                // beyond. goalU is stored as well, and the wander check lets it stand while that
                // side has a portal.
                F.goalU = side > 0 ? k.rightU + 0.16f * k.Wp : k.leftU - 0.16f * k.Wp;
                goal = {F.goalU, std::max(std::min(F.v, hParent), 0.08f)};
                F.targetSpeed = 1.22f * base;
                F.targetSwimAmp = 0.2f * wob01 + 0.78f;
                F.gulpPulse = std::max(0.0f, F.gulpPulse - 3 * dt);
                return;
            }
        }
    }

    // Wander.
    F.gulpPulse = std::max(0.0f, F.gulpPulse - 3 * dt);
    // A stored goal can end up outside the visible range; it is replaced unless a portal on that
    // side makes it reachable.
    if ((F.goalU < k.leftU + 0.04f && !hasLeftPondPortal) ||
        (F.goalU > k.rightU - 0.04f && !hasRightPondPortal)) {
        pickKoiWanderGoal(F, k.leftU, k.rightU);
    }
    const float d = std::hypot((F.goalU - F.u) * k.aspect, (F.goalV - F.v) * stretch);
    F.goalTimer -= dt;
    // The timer also ends the approach to a goal the koi fails to reach. Each new goal brings a
    // new depth, nearer the surface than baseSubmerge in at least 38 percent of the picks.
    if (d < 0.082f || F.goalTimer <= 0) {
        const float o =
            random_.chance(0.38f) ? random_.uniform(-0.14f, -0.04f) : random_.uniform(-0.04f, 0.10f);
        F.targetSubmerge = std::max(floorDepth + 0.05f, std::min(F.baseSubmerge + o, 0.64f));
        pickKoiWanderGoal(F, k.leftU, k.rightU);
    }
    F.kickTimer -= dt;
    if (F.kickTimer <= 0) {
        const float s = F.sizeScale;
        // Smaller koi burst more often: 34 percent below size 0.96, 26 percent below 1.48, 18
        // percent above. The other outcomes only renew the kick strength and the timer.
        const float p = s < 0.96f ? 0.34f : s < 1.48f ? 0.26f : 0.18f;
        if (random_.chance(p)) {
            F.mood = KoiMood::dashBurst;
            if (s < 0.96f) {
                F.moodTimer = random_.uniform(0.95f, 1.85f);
                F.kickBoost = random_.uniform(1.15f, 1.75f);
                F.kickTimer = random_.uniform(2.4f, 4.8f);
            } else {
                F.moodTimer = random_.uniform(1.35f, 2.45f);
                F.kickBoost = s < 1.48f ? random_.uniform(1.0f, 1.55f) : random_.uniform(0.85f, 1.30f);
                F.kickTimer = random_.uniform(3.6f, 6.8f);
            }
            if (F.submerge < 0.36f && near < 0.55f) {
                const SceneFloat2 q = lakeUVToScreen(F.u, F.v, k.width, k.height);
                addRipple(true, q.x, q.y, std::min(0.07f * s + 0.14f, 0.3f));
            }
        } else if (s < 0.96f) {
            F.kickBoost = random_.uniform(0.52f, 1.05f);
            F.kickTimer = random_.uniform(1.05f, 2.45f);
        } else if (s < 1.48f) {
            F.kickBoost = random_.uniform(0.48f, 0.96f);
            F.kickTimer = random_.uniform(1.45f, 3.1f);
        } else {
            F.kickBoost = random_.uniform(0.42f, 0.85f);
            F.kickTimer = random_.uniform(2.0f, 3.9f);
        }
    }
    // A burst adds 0.48 to the kick. With kickBoost 1.2 and wob01 0.5 the speed rises from 1.97 to
    // 2.42 times base, and the swim amplitude reaches its cap of 1.34.
    const float kb = F.mood == KoiMood::dashBurst ? F.kickBoost + 0.48f : F.kickBoost;
    F.targetSpeed = base * (0.22f * wob01 + 0.76f + 0.92f * kb);
    F.targetSwimAmp = std::min(0.12f * wob01 + 0.28f + 0.62f * kb, 1.34f);
    goal = {F.goalU, F.goalV};
}

// Adjusts the depth target and adds to sep, which is not cleared here. Returning true means the
// koi was startled part way: the remaining neighbours were not visited and sep holds only a
// partial sum.
bool SceneSimulation::neighbourPass(int i, KoiState& F, KoiFrame& k, float floorDepth, float stretch,
                                    SceneFloat2& sep) {
    // Feeding koi may crowd, so focus shortens the reach and weakens the push of the separation
    // below.
    const bool focus = F.targetPetalIdx >= 0 || hasActivePellets;
    const bool sparring = F.mood == KoiMood::sparChase || F.mood == KoiMood::sparEvade;
    const float ownBase = koiBaseSpeed(koiSpeciesCode(F.signedVariant), F.sizeScale, F.personalityTempo);
    for (int j = 0; j < koiCount; ++j) {
        // Separation would push a sparring pair apart before the chaser could make contact.
        if (j == i || (sparring && j == F.rivalIdx)) {
            continue;
        }
        const KoiState& o = koiSchool[static_cast<std::size_t>(j)];
        const float du = (F.u - o.u) * k.aspect, dv = (F.v - o.v) * stretch;
        const float d2 = du * du + dv * dv;
        const float sizes = F.sizeScale + o.sizeScale;
        const float reach = 0.072f * sizes;
        // Compares squares to avoid a root for distant koi. The lower limit leaves out koi on the
        // same spot, which have no direction to part in and would divide by almost zero below.
        if (!(d2 < reach * reach) || d2 <= 0.000001f) {
            continue;
        }
        const float d = std::sqrt(d2);
        // A small calm koi bolts from a much larger one rushing past. Sizes 0.5 and 1.0 trigger it
        // below 0.066, and the bearing points straight away from the other koi.
        if (!focus && F.mood == KoiMood::calmGlide && F.socialCooldown <= 0 && o.biteProg < 0 &&
            o.sizeScale > 1.38f * F.sizeScale && o.speed > 1.58f * ownBase && d < 0.044f * sizes) {
            startleKoi(F, std::atan2(du, dv), k.H, stretch, 0.8f);
            return true;
        }
        const float depthGap = std::fabs(F.submerge - o.submerge);
        // One koi of a crossing pair goes under and the other over. The smaller goes under; sizes
        // within 0.02 are decided by index, so both do not choose the same side.
        if (depthGap < 0.18f) {
            const bool below =
                o.sizeScale > F.sizeScale + 0.02f || (std::fabs(o.sizeScale - F.sizeScale) <= 0.02f && j < i);
            if (below) {
                const float c = focus ? 0.1f : 0.17f;
                F.targetSubmerge = std::min(std::max(F.targetSubmerge, o.submerge + c), 0.82f);
            } else if (!focus) {
                F.targetSubmerge =
                    std::max(floorDepth + 0.1f, std::min(F.targetSubmerge, o.submerge - 0.07f));
            }
        }
        if (depthGap < 0.2f) {
            const float r = sizes * (focus ? 0.032f : 0.046f);
            const float strength = focus ? 0.014f : 0.068f;
            if (d < r) {
                const float nu = du / d, nv = dv / d;
                const float w = (r - d) / r * strength;
                // The push grows as the gap closes: sizes summing to 2 at d = 0.046 give 0.034
                // when not feeding. The sideways share of 0.34 lets koi that meet head-on slide
                // past each other.
                sep.x += w * (0.82f * nu - 0.34f * nv);
                sep.y += w * (0.82f * nv + 0.34f * nu);
            }
        }
    }
    return false;
}
