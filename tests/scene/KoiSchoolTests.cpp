/*
 * Runs pond scenes frame by frame without a window and checks the fish school: swimming and
 * eating, births, draw records, moves through the side portals, moods and capacity. Most tests
 * place hand-made fish with adult and putSchool, set timers, meters or callbacks directly on the
 * scene, call step, and then read its public state back. putSchool has to come before the first
 * step, because it brings the school, its count and the sort order into agreement. Waiting loops
 * carry a frame or time limit, so a behaviour that does not occur ends in a failed check instead
 * of a hang.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "shared/scene/KoiRules.h"
#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

// One frame at 60 per second, so 36000 steps are ten minutes of pond time.
constexpr float kDt = 1.0f / 60;
constexpr float kW = 1920, kH = 1080;

// The save id is built from the running test's name, so tests that use this helper do not share
// one saved pond. It must be called from inside a test body, since GoogleTest has no current test
// info outside one.
std::unique_ptr<SceneSimulation> starterScene(std::uint64_t seed = 5) {
    ThemeCartridge c = pondTheme();
    c.pondSaveId = std::string("school-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    c.koiCount = 7;
    return std::make_unique<SceneSimulation>(c, false, false, seededEnvironment(seed));
}

// Checks 24 float fields and stops at the first NaN or infinity. This catches bad values in fields
// that the range checks on u and v do not look at, such as the spine points. A new float field is
// covered once it is added to this list.
bool finiteFish(const KoiState& f) {
    const float lanes[] = {f.u,         f.v,        f.heading,   f.angVel,    f.speed,          f.targetSpeed,
                           f.sizeScale, f.submerge, f.swimPhase, f.swimAmp,   f.turnBend,       f.tailBend,
                           f.spine1U,   f.spine1V,  f.spine2U,   f.spine2V,   f.spine3U,        f.spine3V,
                           f.gulpPulse, f.goalU,    f.goalV,     f.kickBoost, f.targetSubmerge, f.spinAccum};
    for (float x : lanes) {
        if (!std::isfinite(x)) {
            return false;
        }
    }
    return true;
}

// An adult fish placed by hand.
KoiState adult(const std::string& id, float u, float v, float meals) {
    KoiState f;
    f.id = id;
    // The goal starts at the fish's own position, so a test that wants it to travel has to set
    // goalU or goalV itself.
    f.u = f.goalU = u;
    f.v = f.goalV = v;
    f.sizeScale = f.targetSizeScale = 1.0f;
    f.geneticMax = 1.2f;
    f.mealsEaten = meals;
    f.personalityTempo = 1;
    f.speed = f.targetSpeed = 0.03f;
    // PelletMealsOfAdultsFillTheMeter sets this back to 0 before it drops food.
    f.eatCooldown = 1000;
    return f;
}

// Replaces the whole school and rebuilds what depends on its length: three fish give a count of 3
// and a sort order of 0, 1, 2. The GPU record list is left as it was, so tests that read records
// after this size it themselves.
void putSchool(SceneSimulation& scene, std::vector<KoiState> fish, int capacity) {
    scene.koiSchool = std::move(fish);
    // Counted from the scene's own vector, because the parameter has just been moved from.
    scene.koiCount = static_cast<int>(scene.koiSchool.size());
    scene.maxKoiCapacity = capacity;
    scene.koiSortOrder.clear();
    for (int i = 0; i < scene.koiCount; ++i) {
        scene.koiSortOrder.push_back(i);
    }
}

TEST(KoiSchool, StarterFishSwimTenMinutesInsideTheWaterEatingWithoutDoubleClaims) {
    auto scene = starterScene();
    ASSERT_EQ(scene->koiCount, 7);
    EventLog log;
    log.attach(*scene);
    const CoverUvMapping m = scene->coverMapping(kW, kH);
    // The visible part of the lake is the mapping's centre plus and minus half its scale. The swim
    // test uses these edges as hard limits for u.
    const float leftU = m.center.x - m.scale.x / 2, rightU = m.center.x + m.scale.x / 2;
    // The highest allowed v lies 0.082 below the horizon but not under 0.11: a horizon of 0.45
    // gives 0.368, while 0.15 would give 0.068 and is raised to 0.11.
    const float vTop = std::max(scene->cartridge.horizonUv - 0.082f, 0.11f);

    std::map<std::string, bool> swallowed;
    std::map<std::string, float> meals;
    int bites = 0, swallows = 0;
    for (int frame = 0; frame < 36000; ++frame) {
        // Drops food at frames 100, 1600, 3100 and so on, 24 times in the run, or once per 25
        // seconds.
        if (frame % 1500 == 100) {
            scene->dropFoodPellets();
        }
        for (const KoiState& f : scene->koiSchool) {
            // emplace leaves an existing entry alone, so this just gives a newly seen fish its
            // baseline. Known fish get their new value at the end of the check loop.
            meals.emplace(f.id, f.mealsEaten);
        }
        // Taken before the step, because a bite is recognised by biteProg changing from negative
        // to non-negative across it.
        std::map<std::string, float> biteBefore;
        for (const KoiState& f : scene->koiSchool) {
            biteBefore[f.id] = f.biteProg;
        }
        scene->step(kDt, kW, kH);

        // Rebuilt after each step. The first fish aiming at a slot raises its number to 1, and a
        // second one raises it to 2 and fails the check.
        std::map<int, int> holders;
        for (const KoiState& f : scene->koiSchool) {
            ASSERT_TRUE(finiteFish(f)) << "frame " << frame << " " << f.id;
            ASSERT_GE(f.u, leftU) << f.id;
            ASSERT_LE(f.u, rightU) << f.id;
            ASSERT_GE(f.v, 0.05f) << f.id;
            ASSERT_LE(f.v, vTop) << f.id;
            if (f.targetPetalIdx >= 0) {
                ASSERT_EQ(++holders[f.targetPetalIdx], 1)
                    << "slot " << f.targetPetalIdx << " frame " << frame;
            }
            // The second half covers a bite that starts and ends within one step: biteProg is
            // negative before and after, but mealsEaten went up. Without it that swallow would
            // have no bite to belong to.
            const bool started = biteBefore[f.id] < 0 && (f.biteProg >= 0 || f.mealsEaten > meals[f.id]);
            if (started) {
                ++bites;
                swallowed[f.id] = false;
            }
            if (f.mealsEaten > meals[f.id]) {
                // The flag is cleared when a bite starts and set by its swallow, so a rise in
                // mealsEaten without a new bite in between fails here.
                ASSERT_FALSE(swallowed[f.id]) << "second swallow in one bite, " << f.id;
                swallowed[f.id] = true;
                ++swallows;
            }
            meals[f.id] = f.mealsEaten;
        }
        // The same link seen from the slot's side: a claimed slot must name a fish that aims back
        // at it. The bound is asserted first because the claim is then used as an index, and
        // negative entries are skipped as unclaimed.
        for (std::size_t s = 0; s < scene->petalClaimedByKoi.size(); ++s) {
            const int claim = scene->petalClaimedByKoi[s];
            if (claim >= 0) {
                ASSERT_LT(claim, scene->koiCount);
                ASSERT_EQ(scene->koiSchool[static_cast<std::size_t>(claim)].targetPetalIdx,
                          static_cast<int>(s));
            }
        }
    }
    EXPECT_GT(log.count("koi_gulp"), 0);
    // Shows that meals did happen; otherwise the double-swallow check above would pass without
    // being tried.
    EXPECT_GT(swallows, 0);
    // A bite may end without a meal, so fewer swallows than bites is fine, but not more.
    EXPECT_LE(swallows, bites);
    // r counts draw records, which follow the sort order, so record r need not belong to fish r.
    for (int r = 0; r < scene->koiCount; ++r) {
        const KoiInstanceGPU& g = scene->koiGpuInstances[static_cast<std::size_t>(r)];
        EXPECT_TRUE(std::isfinite(g.tileBounds.z) && g.tileBounds.z > 0);
    }
}

// Nothing sets the meter here; it has to rise from its starting value through time alone. At 60
// steps per second the expected wait is 8250 frames, and the tolerance of 0.05 s is three frames.
TEST(KoiBirths, TwoBreedersGiveTheFirstBirthAfterTheMeterFills) {
    auto scene = makeScene(pondTheme());
    scene->particlesVisible = false;
    KoiState mum = adult("mum", 0.3f, 0.2f, 20);
    // Sets up the generation cap: a child would be generation 10000, but the check below expects
    // 9999 again.
    mum.generation = 9999;
    mum.trust = 1;
    putSchool(*scene, {mum, adult("dad", 0.7f, 0.2f, 14)}, 7);
    EventLog log;
    log.attach(*scene);
    const double start = scene->simTimeSec;
    // Gives up after 200 s of pond time, well past the expected birth, and the count check that
    // follows then reports the failure.
    while (scene->koiCount == 2 && scene->simTimeSec - start < 200) {
        scene->step(kDt, kW, kH);
    }
    ASSERT_EQ(scene->koiCount, 3);
    // 1.65 / 0.012 per second.
    EXPECT_NEAR(scene->simTimeSec - start, 137.5, 0.05);
    const KoiState& baby = scene->koiSchool.back();
    // rfind with position 0 can match just at the start, so a result of 0 means the id begins with
    // this prefix.
    EXPECT_EQ(baby.id.rfind("koi_born_1_", 0), 0u);
    EXPECT_EQ(scene->totalPondBirthsCount, 1);
    EXPECT_TRUE(baby.parentId == "mum" || baby.parentId == "dad");
    EXPECT_FLOAT_EQ(baby.sizeScale, baby.targetSizeScale);
    EXPECT_GE(baby.sizeScale, 0.29f);
    EXPECT_LE(baby.sizeScale, 0.34f);
    EXPECT_LE(koiSpeciesCode(baby.signedVariant), 4);
    // Either fish may be recorded as the parent, so the values derived from mum are checked just
    // when she was picked.
    if (baby.parentId == "mum") {
        EXPECT_EQ(baby.generation, 9999);
        EXPECT_FLOAT_EQ(baby.trust, 0.45f);
    }
    EXPECT_FLOAT_EQ(scene->pondBreedingMeter, 0);
    EXPECT_EQ(log.count("koi_birth"), 1);
}

// In a coordinated pond the scene asks onPondBirthRequested first, and an empty answer means no.
// The refused birth still empties the meter, while the birth total, the last birth time and the
// save requests stay as they were.
TEST(KoiBirths, ARefusedBirthChangesNoCounter) {
    auto scene = makeScene(pondTheme());
    putSchool(*scene, {adult("a", 0.3f, 0.2f, 20), adult("b", 0.7f, 0.2f, 20)}, 7);
    scene->isCoordinatedMultiStagePond = true;
    int asked = 0;
    scene->onPondBirthRequested = [&]() -> std::optional<int> {
        ++asked;
        return std::nullopt;
    };
    int saves = 0;
    scene->onPondSaveRequested = [&](bool) { ++saves; };
    // Far above the 1.65 that a birth needs, so a single step is enough to make the scene ask.
    scene->pondBreedingMeter = 5;
    scene->totalPondBirthsCount = 3;
    const double lastBirth = scene->lastBirthSimTime;
    scene->step(kDt, kW, kH);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(scene->koiCount, 2);
    EXPECT_EQ(scene->totalPondBirthsCount, 3);
    EXPECT_DOUBLE_EQ(scene->lastBirthSimTime, lastBirth);
    EXPECT_FLOAT_EQ(scene->pondBreedingMeter, 0);
    EXPECT_EQ(saves, 0);

    // A full school or a single adult never asks.
    scene->pondBreedingMeter = 5;
    // Two fish with room for two is a full school. The next step has room again but one fish at
    // size 0.4, which leaves a single adult. The meter staying near 5 shows that neither step
    // spent it.
    scene->maxKoiCapacity = 2;
    scene->step(kDt, kW, kH);
    scene->maxKoiCapacity = 7;
    scene->koiSchool[1].targetSizeScale = scene->koiSchool[1].sizeScale = 0.4f;
    scene->step(kDt, kW, kH);
    EXPECT_EQ(asked, 1);
    EXPECT_GT(scene->pondBreedingMeter, 4.9f);
}

// Two meals at 0.85 bring the meter to 1.7, already over the 1.65 for a birth. Births are
// therefore held back, or one could empty the meter and add a third fish before the checks.
TEST(KoiBirths, PelletMealsOfAdultsFillTheMeter) {
    auto scene = makeScene(pondTheme());
    putSchool(*scene, {adult("a", 0.45f, 0.2f, 0), adult("b", 0.48f, 0.2f, 0)}, 7);
    scene->lastBirthSimTime = scene->simTimeSec; // holds births back for 18 s
    for (KoiState& f : scene->koiSchool) {
        f.eatCooldown = 0;
    }
    scene->particlesVisible = false;
    // Food right ahead of both mouths.
    scene->spawnFoodPellets(6, 0.465f, 0.235f, kW, kH);
    int pelletsEaten = 0;
    for (int i = 0; i < 1200 && pelletsEaten < 2; ++i) {
        scene->step(kDt, kW, kH);
        // mealsEaten is a float, so the sum is rounded to a whole number of pellets. Both fish may
        // eat in the same step and take the total past 2, which is why the checks multiply by the
        // total that was reached.
        pelletsEaten =
            static_cast<int>(std::round(scene->koiSchool[0].mealsEaten + scene->koiSchool[1].mealsEaten));
    }
    ASSERT_GE(pelletsEaten, 2);
    EXPECT_NEAR(scene->pondBreedingMeter, 0.85f * static_cast<float>(pelletsEaten), 0.02f);
    EXPECT_EQ(scene->koiCount, 2);
    // Two coins per pellet on top of the starting 120, so two pellets give 124.
    EXPECT_EQ(scene->pondCoins, 120 + 2 * pelletsEaten);
}

// Submerge values of 0.3, 0.6 and 0.45 for fish 0, 1 and 2 must sort to 1, 2, 0. Record 0 then
// describes fish 1 and record 2 describes fish 0, which is how the checks below pick their fish.
TEST(KoiDrawRecords, DeepestFirstWithTheVarietyValue) {
    auto scene = makeScene(pondTheme());
    KoiState a = adult("a", 0.3f, 0.2f, 0), b = adult("b", 0.5f, 0.2f, 0), c = adult("c", 0.7f, 0.2f, 0);
    a.signedVariant = -2;
    a.sizeScale = a.targetSizeScale = 0.5f;
    b.signedVariant = 7;
    b.sizeScale = b.targetSizeScale = b.geneticMax = 2.0f;
    a.submerge = a.targetSubmerge = 0.3f;
    b.submerge = b.targetSubmerge = 0.6f;
    c.submerge = c.targetSubmerge = 0.45f;
    putSchool(*scene, {a, b, c}, 7);
    // putSchool does not size this list, so the test makes room for the records that the step
    // writes.
    scene->koiGpuInstances.assign(28, KoiInstanceGPU{});
    scene->step(kDt, kW, kH);
    EXPECT_EQ(scene->koiSortOrder, (std::vector<int>{1, 2, 0}));
    // The variant's sign and whole part survive, and a fraction is added away from zero: -2 on the
    // fish of size 0.5 becomes -2.05, and 7 on the fish of size 2 becomes 7.9.
    EXPECT_NEAR(scene->koiGpuInstances[2].look.x, -2.05f, 1e-4f);
    EXPECT_NEAR(scene->koiGpuInstances[0].look.x, 7.9f, 1e-4f);
    EXPECT_FLOAT_EQ(scene->koiGpuInstances[0].pose.x, scene->koiSchool[1].u);
    // The expected value is one over the drawn size, with the size held to at least 0.018 so the
    // result stays below about 55.6. It uses the position and size after the step, since the step
    // may change both.
    EXPECT_FLOAT_EQ(
        scene->koiGpuInstances[0].anim.w,
        1 / std::max(scene->koiDepthScale(scene->koiSchool[1].v) * 0.112f * scene->koiSchool[1].sizeScale,
                     0.018f));
    EXPECT_EQ(scene->activeKoiBitesScratch.size(), 0u);
}

TEST(KoiPortals, LeavingFishAreHandedOnAndOneFishAlwaysStays) {
    auto scene = makeScene(pondTheme());
    scene->hasRightPondPortal = true;
    const CoverUvMapping m = scene->coverMapping(kW, kH);
    const float rightU = m.center.x + m.scale.x / 2;
    // Builds a fish that is already 5% of the visible width beyond the right edge, with a goal
    // further out and long timers, so it keeps heading away. It captures m from the first scene;
    // the second scene below has the same theme and view size.
    auto runner = [&](const std::string& id) {
        KoiState f = adult(id, rightU + 0.05f * m.scale.x, 0.2f, 0);
        f.heading = 1.5708f;
        f.goalU = rightU + 0.2f;
        f.goalTimer = 30;
        f.kickTimer = 100;
        return f;
    };
    std::vector<std::pair<int, std::string>> exits;
    scene->onKoiExitedScreen = [&](int side, const SceneSimulation::KoiTransferPacket& p) {
        exits.emplace_back(side, p.saved.id);
        EXPECT_GE(p.vRatio, 0.05f);
        EXPECT_LE(p.vRatio, 0.95f);
    };
    KoiState rival = adult("rival", 0.5f, 0.2f, 0);
    // Index 2 is runner "b", which will leave. The sparring fish itself is index 0, so removing
    // the others must clear this link to -1 but leave its claim on slot 3 at 0.
    rival.rivalIdx = 2;
    rival.mood = KoiMood::sparEvade;
    rival.moodTimer = 100;
    putSchool(*scene, {rival, runner("a"), runner("b"), runner("c")}, 7);
    scene->petalClaimedByKoi[3] = 0;
    // Runs for at most ten seconds and stops once a single fish is left.
    for (int i = 0; i < 600 && scene->koiCount > 1; ++i) {
        scene->step(kDt, kW, kH);
    }
    // The three runners leave beside a sparring fish that stays; its rival and claim follow the removals.
    using Exit = std::pair<int, std::string>;
    // Sorted because the order in which the runners leave is not part of what is tested.
    std::sort(exits.begin(), exits.end());
    EXPECT_EQ(exits, (std::vector<Exit>{{1, "a"}, {1, "b"}, {1, "c"}}));
    ASSERT_EQ(scene->koiCount, 1);
    EXPECT_EQ(scene->koiSchool[0].id, "rival");
    EXPECT_EQ(scene->koiSchool[0].rivalIdx, -1);
    EXPECT_EQ(scene->petalClaimedByKoi[3], 0);
    EXPECT_EQ(scene->koiSortOrder.size(), static_cast<std::size_t>(scene->koiCount));

    // Two fish: at most one leaves, and the last one never does.
    auto pair = makeScene(pondTheme());
    pair->hasRightPondPortal = true;
    int left = 0;
    pair->onKoiExitedScreen = [&](int, const SceneSimulation::KoiTransferPacket&) { ++left; };
    putSchool(*pair, {runner("x"), runner("y")}, 7);
    // Runs the full 30 seconds without stopping at the first exit, so the second fish has time to
    // leave if the scene let it.
    for (int i = 0; i < 60 * 30; ++i) {
        pair->step(kDt, kW, kH);
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(pair->koiCount, 1);
}

// Sends packets with unusable values and checks how each one is repaired on arrival. Side 1 enters
// past the right edge and side -1 past the left, 5.2% of the visible width outside, with a goal
// 24% to 66% of that width inside.
TEST(KoiPortals, AnArrivingFishEntersJustOutsideTheEdge) {
    auto scene = makeScene(pondTheme());
    // Room for three: the two arrivals fill the school and the next one is refused as too many.
    // Capacity is then raised to 5, so the last refusal can come just from the repeated id.
    putSchool(*scene, {adult("here", 0.5f, 0.2f, 0)}, 3);
    scene->koiGpuInstances.assign(28, KoiInstanceGPU{});
    // A narrow view: the visible lake spans about u 0.2 ... 0.8.
    const float w = 1280, h = 1200;
    const CoverUvMapping m = scene->coverMapping(w, h);
    const float left = m.center.x - m.scale.x / 2, right = m.center.x + m.scale.x / 2;
    SceneSimulation::KoiTransferPacket p;
    p.saved.id = "traveller";
    p.saved.sizeScale = 1;
    p.saved.geneticMax = 1.5f;
    p.vRatio = NAN;
    p.heading = 7;
    p.speed = 9;
    p.submerge = NAN;
    p.swimPhase = -1;
    scene->receiveTransferredKoi(p, 1, w, h);
    ASSERT_EQ(scene->koiCount, 2);
    const KoiState& f = scene->koiSchool[1];
    EXPECT_NEAR(f.u, right + 0.052f * m.scale.x, 1e-5f);
    EXPECT_GE(f.goalU, right - 0.66f * m.scale.x - 1e-5f);
    EXPECT_LE(f.goalU, right - 0.24f * m.scale.x + 1e-5f);
    // A NaN ratio falls back to 0.45 of the swimming band: 0.068 + 0.318 * 0.45 = 0.2111.
    EXPECT_NEAR(f.v, 0.068f + (0.45f - 0.132f) * 0.45f, 1e-5f);
    // One full turn is taken off: 7 becomes about 0.7168. The speed of 9 is cut to 0.25, and the
    // NaN depth is replaced by the fish's own base depth.
    EXPECT_NEAR(f.heading, 7 - 6.283185f, 1e-5f);
    EXPECT_FLOAT_EQ(f.speed, 0.25f);
    EXPECT_FLOAT_EQ(f.submerge, f.baseSubmerge);
    // The phase wraps at 100 turns, about 628.3185: -1 becomes 627.3185 here, and 700 becomes
    // 71.6815 for the second fish.
    EXPECT_NEAR(f.swimPhase, 627.3185f, 1e-3f);
    EXPECT_FALSE(f.spineInitialized);

    p.swimPhase = 700;
    p.saved.id = "second";
    scene->receiveTransferredKoi(p, -1, w, h);
    EXPECT_NEAR(scene->koiSchool[2].swimPhase, 71.6815f, 1e-3f);
    EXPECT_NEAR(scene->koiSchool[2].u, left - 0.052f * m.scale.x, 1e-5f);
    // Full school, or an id already present: ignored.
    p.saved.id = "third";
    scene->receiveTransferredKoi(p, 1, w, h);
    EXPECT_EQ(scene->koiCount, 3);
    scene->maxKoiCapacity = 5;
    p.saved.id = "here";
    scene->receiveTransferredKoi(p, 1, w, h);
    EXPECT_EQ(scene->koiCount, 3);
}

TEST(KoiMoods, PairsNeverSparOrSchoolButAreStartledAndASingleFishIsLeftAlone) {
    for (int n : {1, 2}) {
        auto scene = makeScene(pondTheme());
        std::vector<KoiState> fish = {adult("a", 0.45f, 0.2f, 0), adult("b", 0.5f, 0.21f, 0)};
        // Cuts the pair down to its first fish when n is 1.
        fish.resize(static_cast<std::size_t>(n));
        putSchool(*scene, fish, 7);
        // Moods can come and go within the minute, so both flags gather what was seen over the
        // 3600 frames instead of looking at the last one.
        bool social = false, startled = false;
        for (int i = 0; i < 60 * 60; ++i) {
            scene->step(kDt, kW, kH);
            for (const KoiState& f : scene->koiSchool) {
                social |= f.mood == KoiMood::sparChase || f.mood == KoiMood::sparEvade ||
                          f.mood == KoiMood::tandemSchool;
                startled |= f.mood == KoiMood::startled;
            }
        }
        EXPECT_FALSE(social) << n;
        // Checks both directions: two fish must be startled at least once, and a lone fish not at
        // all.
        EXPECT_EQ(startled, n == 2) << n;
    }
}

TEST(KoiMoods, ACloseSchoolSparsAndSwimsInTandemButNotWhilePelletsFloat) {
    auto scene = makeScene(pondTheme());
    std::vector<KoiState> fish;
    for (int i = 0; i < 5; ++i) {
        fish.push_back(adult("k" + std::to_string(i), 0.42f + 0.04f * static_cast<float>(i), 0.2f, 0));
    }
    putSchool(*scene, fish, 7);
    bool spar = false, tandem = false;
    // Allows up to two minutes and stops as soon as both moods have been seen.
    for (int i = 0; i < 60 * 120 && !(spar && tandem); ++i) {
        scene->step(kDt, kW, kH);
        for (const KoiState& f : scene->koiSchool) {
            spar |= f.mood == KoiMood::sparChase;
            tandem |= f.mood == KoiMood::tandemSchool;
        }
    }
    EXPECT_TRUE(spar);
    EXPECT_TRUE(tandem);

    // Clears moods and rivals left from the first half, which would otherwise fail the check after
    // the pellets drop.
    for (KoiState& f : scene->koiSchool) {
        f.mood = KoiMood::calmGlide;
        f.rivalIdx = -1;
    }
    // With the three timers run out, sparring, schooling and startling are due at once, so the
    // floating pellets are what must hold them back in the next step.
    scene->pondSparTimer = scene->pondSchoolTimer = scene->pondStartleTimer = 0;
    scene->dropFoodPellets();
    scene->step(kDt, kW, kH);
    for (const KoiState& f : scene->koiSchool) {
        EXPECT_TRUE(f.mood == KoiMood::calmGlide || f.mood == KoiMood::dashBurst) << f.id;
    }
    // A startle would be expected to set its timer anew, so a value still at or below 0 shows that
    // none was started.
    EXPECT_LE(scene->pondStartleTimer, 0);
}

TEST(KoiMoods, AYoungFishWithAnEmptyParentIdWandersInsteadOfFollowingItself) {
    auto scene = makeScene(pondTheme());
    KoiState f = adult("young", 0.5f, 0.2f, 0);
    f.sizeScale = f.targetSizeScale = 0.4f;
    f.parentId = "";
    f.goalU = 0.7f;
    f.goalTimer = f.kickTimer = 100;
    // The fish is copied into the list, so f still holds the starting depth for the comparison.
    // With one fish in the school, a parent lookup that found anything could find just the fish
    // itself.
    putSchool(*scene, {f}, 7);
    scene->step(kDt, kW, kH);
    // Following a parent would set its depth from the parent's.
    EXPECT_FLOAT_EQ(scene->koiSchool[0].targetSubmerge, f.targetSubmerge);
}

// Capacity is settled in the constructor, so the test builds a new scene after each change to the
// cartridge. A count of 40 is held to 28, a count of 3 is raised to 7, and without water there is
// no capacity and no fish records.
TEST(KoiSetUp, CapacityFollowsTheSavedFish) {
    ThemeCartridge c = pondTheme();
    c.pondSaveId = "setup-capacity";
    c.koiCount = 40;
    SceneSimulation many(c, false, true, seededEnvironment());
    EXPECT_EQ(many.maxKoiCapacity, 28);
    EXPECT_EQ(many.koiCount, 7);
    EXPECT_EQ(many.koiGpuInstances.size(), 28u);
    for (const KoiState& f : many.koiSchool) {
        EXPECT_GE(f.u, 0.1f);
        EXPECT_LE(f.u, 0.9f);
    }
    c.koiCount = 3;
    SceneSimulation few(c, true, false, seededEnvironment());
    EXPECT_EQ(few.maxKoiCapacity, 7);
    c.waterEnabled = false;
    SceneSimulation dry(c, true, false, seededEnvironment());
    EXPECT_EQ(dry.maxKoiCapacity, 0);
    EXPECT_TRUE(dry.koiSortOrder.empty());
    EXPECT_TRUE(dry.koiGpuInstances.empty());
}

} // namespace
