// Koi births: the birth trigger of the frame step and the new fish.
#include <algorithm>
#include <cmath>

#include "shared/scene/KoiMath.h"
#include "shared/scene/KoiRules.h"
#include "shared/scene/SceneSimulation.h"

namespace {

// Turns a filled breeding meter into one new fish. runBirthTrigger checks capacity, the meter and
// the time since the last birth, draws an adult and passes a parent index to updateBirths. That
// method mixes traits of the parent and a second fish, settles the birth count, places the young
// fish behind its parent and appends it to koiSchool. The per-fish GPU buffer and the sort order
// must follow the new koiCount before the next draw, so both are updated right after the append,
// ahead of the save, the ripple and the event.
constexpr int kCountCap = 1'000'000'000;

} // namespace

void SceneSimulation::runBirthTrigger(KoiFrame& k) {
    // The first birth needs less. At 0.85 per qualifying pellet meal in eatMeal, two meals from
    // zero (1.70) pass 1.65, while 2.85 takes four (3.40).
    const float threshold = totalPondBirthsCount == 0 ? 1.65f : 2.85f;
    if (koiCount >= maxKoiCapacity || pondBreedingMeter < threshold || simTimeSec - lastBirthSimTime < 18) {
        return;
    }
    int adults = 0, chosen = -1;
    for (int i = 0; i < koiCount; ++i) {
        if (koiIsAdult(koiSchool[static_cast<std::size_t>(i)])) {
            ++adults;
            // Picks evenly in one pass without a list: the n-th adult replaces the choice with
            // chance 1/n, so with three adults each ends up chosen one time in three.
            if (adults == 1 || random_.chance(1.0f / static_cast<float>(adults))) {
                chosen = i;
            }
        }
    }
    if (adults < 2) {
        return;
    }
    pondBreedingMeter = 0;
    // eatMeal records the last qualifying eater of the frame as preferredParent. The index is
    // checked against koiCount, and the random adult stands in when it does not fit.
    const int parent = k.preferredParent >= 0 && k.preferredParent < koiCount ? k.preferredParent : chosen;
    updateBirths(parent);
}

float SceneSimulation::randomKoiGeneticMax(int code) {
    switch (code) {
    case 7:
        return random_.uniform(1.74f, 2.12f);
    case 6:
        return random_.uniform(1.14f, 1.78f);
    case 5:
        return random_.uniform(0.68f, 0.96f);
    default: {
        // One draw picks the band by running totals: 9% very large, 23% large, 36% medium and 32%
        // small.
        const float x = random_.uniform(0, 1);
        if (x < 0.09f) {
            return random_.uniform(1.84f, 2.08f);
        }
        if (x < 0.32f) {
            return random_.uniform(1.36f, 1.64f);
        }
        if (x < 0.68f) {
            return random_.uniform(1.00f, 1.28f);
        }
        return random_.uniform(0.70f, 0.92f);
    }
    }
}

bool SceneSimulation::updateBirths(int p) {
    if (koiCount >= maxKoiCapacity || p < 0 || p >= koiCount) {
        return false;
    }
    // A copy, so the parent's values stay valid whatever happens to koiSchool below. M is a
    // reference and is read only before the append.
    const KoiState P = koiSchool[static_cast<std::size_t>(p)];
    // The scan does not exclude p, so the second fish can be the parent itself, and it stays p
    // when nobody has reached 0.96.
    int grown = 0, second = p;
    for (int i = 0; i < koiCount; ++i) {
        if (koiSchool[static_cast<std::size_t>(i)].targetSizeScale >= 0.96f) {
            ++grown;
            if (grown == 1 || random_.chance(1.0f / static_cast<float>(grown))) {
                second = i;
            }
        }
    }
    const KoiState& M = koiSchool[static_cast<std::size_t>(second)];
    const float x = random_.uniform(0, 1);
    int code = 0;
    // 42% take the parent's code, 30% the second fish's, and 28% an even pick of 4 or 2. The clamp
    // keeps shop species from being inherited: a parent of code 6 passes on 4.
    if (x < 0.42f) {
        code = std::clamp(koiSpeciesCode(P.signedVariant), 1, 4);
    } else if (x < 0.72f) {
        code = std::clamp(koiSpeciesCode(M.signedVariant), 1, 4);
    } else {
        code = random_.coin() ? 4 : 2;
    }
    const float sign = random_.coin() ? 1.0f : -1.0f;
    const float s = random_.uniform(0.29f, 0.34f);
    const double now = wallClock();

    if (isCoordinatedMultiStagePond && onPondBirthRequested) {
        // When stages share a pond, the callback supplies the count. An empty answer refuses the
        // birth before the school is touched.
        const std::optional<int> count = onPondBirthRequested();
        if (!count) {
            return false;
        }
        totalPondBirthsCount = std::clamp(*count, 0, kCountCap);
    } else {
        totalPondBirthsCount = std::min(totalPondBirthsCount + 1, kCountCap);
    }

    KoiState baby;
    // Keeps the last five digits of the whole seconds: 1234567.8 gives 34567.
    const long long stamp = static_cast<long long>(std::trunc(now)) % 100000;
    baby.id = "koi_born_" + std::to_string(totalPondBirthsCount) + "_" + std::to_string(stamp);
    baby.customName = "";
    baby.generation = std::min(std::max(P.generation, 1) + 1, 9999);
    baby.parentId = P.id;
    baby.bornAt = now;
    baby.mealsEaten = 0;
    // Part of the parent's trust carries over: 0.6 gives 0.43, and 0.45 is the ceiling.
    baby.trust = std::min(0.55f * P.trust + 0.1f, 0.45f);
    float g = randomKoiGeneticMax(code);
    int giants = 0;
    for (const KoiState& f : koiSchool) {
        giants += f.geneticMax >= 1.8f ? 1 : 0;
    }
    // With two fish at 1.8 or more already in the pond, another such draw is replaced by a
    // moderate one.
    if (giants >= 2 && g >= 1.8f) {
        g = random_.uniform(0.76f, 1.54f);
    }
    baby.geneticMax = g;
    baby.u = std::clamp(P.u - 0.035f * std::sin(P.heading) + random_.uniform(-0.018f, 0.018f), 0.08f, 0.92f);
    baby.v = P.v - 0.022f * std::cos(P.heading) + random_.uniform(-0.012f, 0.012f);
    // The upper limit is at least 0.105 because the horizon is floored at 0.16, so it cannot fall
    // below the 0.07 floor.
    baby.v = std::max(std::min(baby.v, std::max(cartridge.horizonUv, 0.16f) - 0.055f), 0.07f);
    baby.heading = P.heading + random_.uniform(-0.25f, 0.25f);
    baby.sizeScale = baby.targetSizeScale = s;
    baby.signedVariant = sign * static_cast<float>(code);
    baby.personalityTempo = random_.uniform(1.04f, 1.26f);
    baby.speed = baby.targetSpeed = koiBaseSpeed(code, s, baby.personalityTempo);
    baby.baseSubmerge = 0.3f;
    baby.submerge = 0.68f;
    baby.targetSubmerge = 0.3f;
    baby.swimPhase = random_.uniform(0, koimath::twoPi);
    baby.swimAmp = baby.targetSwimAmp = 0.78f;
    baby.eatCooldown = 1.2f;
    pickKoiWanderGoal(baby, 0.02f, 0.98f);

    koiSchool.push_back(std::move(baby));
    koiCount = static_cast<int>(koiSchool.size());
    if (static_cast<int>(koiGpuInstances.size()) < koiCount) {
        koiGpuInstances.resize(static_cast<std::size_t>(koiCount));
    }
    resetKoiSortOrder();
    lastBirthSimTime = simTimeSec;
    koiSaveDirty = true;
    savePond(true);

    // baby has been moved from, so its position is read back from the school.
    const KoiState& born = koiSchool.back();
    const SceneFloat2 q = lakeUVToScreen(born.u, born.v, lastScreenSize.x, lastScreenSize.y);
    addRipple(true, q.x, q.y, 0.52f);
    emit("koi_birth", q.x, q.y, 0.6, false);
    return true;
}
