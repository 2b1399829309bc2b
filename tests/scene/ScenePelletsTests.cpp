/*
 * Feeds a headless pond scene and reads back the pellet slots at the tail of its particle arrays.
 * Each test builds a scene whose school starts empty, adds fish by hand, drops pellets and then
 * checks slots, counters, callbacks, ripples and the logged sound event. A drop needs water, a
 * fish, a positive count and a finite position, so tests of refusal remove one of these at a time.
 * Fresh scenes matter because pellets take slots in order from pelletCursor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

// Pellets occupy the slots from pelletStartIdx to the end of the particle arrays. A slot counts
// above 0.004 rather than above 0, so a pellet at the very end of its fade is already gone.
int livePellets(const SceneSimulation& s) {
    int n = 0;
    for (int k = s.pelletStartIdx; k < s.totalParticles; ++k) {
        n += s.pLife[k] > 0.004f ? 1 : 0;
    }
    return n;
}

TEST(ScenePellets, DropsNothingWithoutWaterOrFish) {
    // Each case lacks just one condition: the dry scene still gets a fish by hand, the other has
    // water but an empty school.
    struct Case {
        const char* name;
        bool water;
        bool fish;
    } cases[] = {{"dry", false, true}, {"no fish", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = makeScene(c.water ? pondTheme() : dryTheme());
        if (c.fish) {
            addFish(*scene, 0.5f, 0.2f);
        }
        EventLog log;
        log.attach(*scene);
        int feeds = 0;
        scene->onPondFeedIncremented = [&] { ++feeds; };
        scene->spawnFoodPellets(5, 0.5f, 0.2f, 1920, 1080);
        scene->dropFoodPellets();
        EXPECT_EQ(livePellets(*scene), 0);
        EXPECT_EQ(scene->totalUserFeedsCount, 0);
        EXPECT_EQ(feeds, 0);
        EXPECT_EQ(liveRipples(*scene), 0);
        EXPECT_TRUE(log.events.empty());
        EXPECT_FALSE(scene->koiSaveDirty);
    }
    auto scene = makeScene(pondTheme());
    addFish(*scene, 0.5f, 0.2f);
    // Water and a fish are both present here, so only the NaN position and the zero count can
    // explain the empty pool.
    scene->spawnFoodPellets(5, NAN, 0.2f, 1920, 1080);
    scene->spawnFoodPellets(0, 0.5f, 0.2f, 1920, 1080);
    EXPECT_EQ(livePellets(*scene), 0);
}

TEST(ScenePellets, DropCountsAFeedWakesNearbyFishAndTellsTheSoundEngine) {
    auto scene = makeScene(pondTheme());
    addFish(*scene, 0.52f, 0.2f);
    addFish(*scene, 0.95f, 0.42f); // far away in the stretched distance
    EventLog log;
    log.attach(*scene);
    int feeds = 0;
    scene->onPondFeedIncremented = [&] { ++feeds; };
    scene->spawnFoodPellets(4, 0.5f, 0.2f, 1920, 1080);
    EXPECT_EQ(livePellets(*scene), 4);
    EXPECT_EQ(scene->pelletCursor, 4);
    EXPECT_EQ(feeds, 1);
    EXPECT_EQ(scene->totalUserFeedsCount, 1);
    EXPECT_TRUE(scene->koiSaveDirty);
    EXPECT_TRUE(scene->hasActivePellets);
    EXPECT_LE(scene->koiSchool[0].eatCooldown, 0.55f);
    // 5 is the value addFish sets, so the far fish was left untouched.
    EXPECT_EQ(scene->koiSchool[1].eatCooldown, 5);
    ASSERT_EQ(log.count("pellet"), 1);
    const auto& e = log.events.back();
    auto screen = scene->lakeUVToScreen(0.5f, 0.2f, 1920, 1080);
    EXPECT_NEAR(e.nx, screen.x, 1e-6);
    // The event value is the drop's distance below the horizon as a share of it: (0.45 - 0.2) /
    // 0.45 is about 0.556.
    EXPECT_NEAR(e.value, (0.45 - 0.2) / 0.45, 1e-6);
    EXPECT_TRUE(e.isDrag);
    bool ripple = false;
    for (const auto& r : scene->rippleRing) {
        ripple = ripple || (r.strength == 0.46f && std::abs(r.nx - screen.x) < 1e-6f);
    }
    EXPECT_TRUE(ripple);
    for (int k = scene->pelletStartIdx; k < scene->pelletStartIdx + 4; ++k) {
        EXPECT_EQ(scene->pState[k], 2);
        // No step has run yet, so the pellets still have their starting life of 0.15.
        EXPECT_EQ(scene->pLife[k], 0.15f);
        EXPECT_GE(scene->pMaxAge[k], 16);
        EXPECT_LE(scene->pMaxAge[k], 22);
    }
}

TEST(ScenePellets, DropPointIsClampedAndThePoolIsReusedOldestFirst) {
    auto scene = makeScene(pondTheme());
    addFish(*scene, 0.5f, 0.2f);
    EventLog log;
    log.attach(*scene);
    scene->spawnFoodPellets(1, 0.5f, 0.0f, 1920, 1080);
    scene->spawnFoodPellets(1, 0.5f, 0.9f, 1920, 1080);
    scene->spawnFoodPellets(1, 0.0f, 0.2f, 1920, 1080);
    // The sound event carries the clamped drop point's depth: 0.055 below, H - 0.032 above.
    EXPECT_NEAR(log.events[0].value, (0.45 - 0.055) / 0.45, 1e-6);
    // 0.9 is pulled down to 0.418, which gives 0.032 / 0.45, about 0.071. That is above the 0.05
    // floor, so the floor does not act here.
    EXPECT_NEAR(log.events[1].value, std::max((0.45 - (0.45 - 0.032)) / 0.45, 0.05), 1e-6);
    EXPECT_GE(scene->pLakeU[scene->pelletStartIdx + 2], 0.06f);

    auto full = makeScene(pondTheme());
    addFish(*full, 0.5f, 0.2f);
    // 30 are asked for and 24 fit. A cursor at 0 instead of 6 shows that the surplus was cut off
    // and did not wrap round over fresh pellets.
    full->spawnFoodPellets(30, 0.5f, 0.2f, 1920, 1080);
    EXPECT_EQ(livePellets(*full), 24);
    EXPECT_EQ(full->pelletCursor, 0);
    full->pAge[full->pelletStartIdx] = 3;
    // The fish points at the slot and the slot names the fish. Taking the slot over has to clear
    // both sides, or the fish would go on chasing a pellet that is no longer its own.
    full->koiSchool[0].targetPetalIdx = full->pelletStartIdx;
    full->petalClaimedByKoi[full->pelletStartIdx] = 0;
    full->spawnFoodPellets(1, 0.3f, 0.2f, 1920, 1080);
    EXPECT_EQ(full->pAge[full->pelletStartIdx], 0); // the oldest slot was taken over
    EXPECT_EQ(full->petalClaimedByKoi[full->pelletStartIdx], -1);
    EXPECT_EQ(full->koiSchool[0].targetPetalIdx, -1);
}

TEST(ScenePellets, StayInBoundsDriftRightAndFadeOut) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        auto cart = pondTheme();
        cart.flipHorizontal = flipped;
        auto scene = makeScene(cart);
        addFish(*scene, 0.5f, 0.2f);
        scene->spawnFoodPellets(24, 0.9f, 0.42f, 1920, 1080);
        const int k = scene->pelletStartIdx + 7;
        float startU = scene->pLakeU[k];
        // Without a random starting speed, a later rise of pLakeU can only come from the drift.
        scene->pVelU[k] = 0;
        // 23 seconds outlast the longest pellet age of 22. A ripple and a gust every third of a
        // second push the pellets hard against the bounds.
        for (int i = 0; i < 60 * 23; ++i) {
            if (i % 20 == 0) {
                scene->addRipple(false, 0.8f, 0.3f, 2.5f);
                scene->triggerWindGust();
            }
            scene->step(1.0f / 60, 1920, 1080);
            for (int s = scene->pelletStartIdx; s < scene->totalParticles; ++s) {
                if (scene->pLife[s] > 0.004f) {
                    ASSERT_GE(scene->pLakeU[s], 0.04f);
                    ASSERT_LE(scene->pLakeU[s], 0.96f);
                    ASSERT_GE(scene->pLakeV[s], 0.03f);
                    ASSERT_LE(scene->pLakeV[s], 0.45f - 0.018f + 1e-6f);
                    ASSERT_EQ(scene->gpuInstances[s].phaseAndPad.w, 1);
                }
            }
            if (i == 60 * 5) {
                EXPECT_GT(scene->pLakeU[k], startU); // drifts right on every cartridge
                EXPECT_EQ(scene->pLife[k], 1);
            }
        }
        EXPECT_EQ(livePellets(*scene), 0);
        EXPECT_FALSE(scene->hasActivePellets);
    }
}

TEST(ScenePellets, StudioFeedDropsSixInTheMiddleOfThePond) {
    auto scene = makeScene(pondTheme());
    addFish(*scene, 0.5f, 0.2f);
    // dropFoodPellets takes no view size, so a step first leaves 2560 x 1440 in the scene as the
    // last one seen.
    scene->step(1.0f / 60, 2560, 1440);
    EventLog log;
    log.attach(*scene);
    scene->dropFoodPellets();
    EXPECT_EQ(livePellets(*scene), 6);
    ASSERT_EQ(log.count("pellet"), 1);
    EXPECT_GE(log.events[0].value, 0.05);
    for (int k = scene->pelletStartIdx; k < scene->pelletStartIdx + 6; ++k) {
        // The limits allow 0.05 of scatter on either side of 0.34 to 0.66, so 0.29 to 0.71 in all.
        EXPECT_GE(scene->pLakeU[k], 0.34f - 0.05f);
        EXPECT_LE(scene->pLakeU[k], 0.66f + 0.05f);
    }
}

} // namespace
