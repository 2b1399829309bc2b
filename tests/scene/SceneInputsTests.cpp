/*
 * Sends pointer events, named effects, music notes and photo framing into a scene and checks what
 * they change. Most checks follow the call directly without a step, because the handlers write
 * straight into the ripple ring, the particle arrays and the music targets. The helpers count live
 * particles by slot range and recognise a ripple by its strength. Where time has to pass, wait
 * steps the scene, and one test replaces the uptime clock with its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

// Breeze particles use the slots from ambientCount up to pelletStartIdx, and a life above 0 marks
// one in use.
int liveBreeze(const SceneSimulation& s) {
    int n = 0;
    for (int k = s.ambientCount; k < s.pelletStartIdx; ++k) {
        n += s.pLife[k] > 0 ? 1 : 0;
    }
    return n;
}

// Pellets use the remaining slots at the end of the same arrays. Here a life of 0.004 or less
// counts as gone.
int livePellets(const SceneSimulation& s) {
    int n = 0;
    for (int k = s.pelletStartIdx; k < s.totalParticles; ++k) {
        n += s.pLife[k] > 0.004f ? 1 : 0;
    }
    return n;
}

// Strength serves as the ripple's label: 0.85 belongs to a tap and 0.46 to feeding in the tests
// below. Just ripples from the last second of pond time count, so a test that repeats a strength
// sooner has to clear the ring first.
bool hasRipple(const SceneSimulation& s, float strength) {
    for (const auto& r : s.rippleRing) {
        if (std::abs(r.strength - strength) < 1e-6f && s.simTimeSec - r.startSimTime < 1) {
            return true;
        }
    }
    return false;
}

void wait(SceneSimulation& s, double seconds) {
    // Rounding keeps a product that lands slightly under a whole number from losing a frame; 0.2 s
    // gives 12 steps.
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) {
        s.step(1.0f / 60, 1920, 1080);
    }
}

TEST(ScenePointer, LeaveEndsThePressAndSmallMovesDoNotStamp) {
    auto scene = makeScene(pondTheme());
    scene->handlePointer(true, "down", 0.5f, 0.2f, 1920, 1080);
    scene->waterHoldDuration = 0.2f;
    scene->waterCalmHoverTime = 3;
    // Removes the ripple made by the press, so the count after leaving shows just what the leave
    // event did.
    scene->rippleRing.fill(RippleSlot{});
    // The button is still reported as down here; the press must end because the pointer left.
    scene->handlePointer(true, "leave", 0.5f, 0.5f, 1920, 1080);
    EXPECT_FALSE(scene->isPointerDown);
    EXPECT_FALSE(scene->pointerInsideStage);
    EXPECT_EQ(scene->waterHoldDuration, 0);
    EXPECT_EQ(scene->waterCalmHoverTime, 0);
    EXPECT_EQ(liveRipples(*scene), 0);

    auto calm = makeScene(pondTheme());
    calm->handlePointer(false, "move", 0.501f, 0.35f, 1920, 1080);
    EXPECT_TRUE(calm->isCalmIdle);
    // A move of 0.001 from the starting x of 0.5 gives a velocity of 0.015, which is small enough
    // to leave the scene calm.
    EXPECT_NEAR(calm->pointerVelocity, 0.015f, 1e-5f);
    EXPECT_TRUE(calm->pointerInsideStage);
}

TEST(ScenePointer, DoubleClickOnTheWaterFeedsInsteadOfRippling) {
    auto scene = makeScene(pondTheme());
    addFish(*scene, 0.3f, 0.15f);
    EventLog log;
    log.attach(*scene);
    scene->handlePointer(true, "down", 0.5f, 0.2f, 1920, 1080);
    EXPECT_TRUE(hasRipple(*scene, 0.85f));
    scene->handlePointer(false, "up", 0.5f, 0.2f, 1920, 1080);
    wait(*scene, 0.2);
    // The first tap's ripple is just 0.2 s old and would still be found by hasRipple, so it is
    // cleared before the second tap.
    scene->rippleRing.fill(RippleSlot{});
    scene->handlePointer(true, "down", 0.52f, 0.2f, 1920, 1080);
    EXPECT_EQ(livePellets(*scene), 5);
    EXPECT_FALSE(hasRipple(*scene, 0.85f));
    EXPECT_TRUE(hasRipple(*scene, 0.46f));
    EXPECT_EQ(log.count("pellet"), 1);
    // Feeding puts the last click far in the past. The press 0.2 s later therefore counts as a
    // first click and ripples, instead of pairing with this one and feeding again.
    EXPECT_EQ(scene->lastWaterClickSimTime, -10);
    scene->handlePointer(false, "up", 0.52f, 0.2f, 1920, 1080);
    wait(*scene, 0.2);
    scene->handlePointer(true, "down", 0.52f, 0.2f, 1920, 1080);
    EXPECT_TRUE(hasRipple(*scene, 0.85f));
    EXPECT_EQ(log.count("pellet"), 1);

    // A right press feeds at once, without needing a second click.
    scene->handlePointer(true, "rightDown", 0.4f, 0.2f, 1920, 1080);
    EXPECT_EQ(log.count("pellet"), 2);
}

TEST(ScenePointer, TapWithoutKoiRipplesAndDragsAreRateLimited) {
    double clock = 1000;
    auto env = seededEnvironment();
    // The limit on drag sounds is tested against this clock, which the test moves by hand while
    // pond time stands still.
    env.uptimeSeconds = [&] { return clock; };
    auto scene = makeScene(pondTheme(), env);
    EventLog log;
    log.attach(*scene);
    scene->handlePointer(true, "down", 0.5f, 0.2f, 1920, 1080);
    EXPECT_TRUE(hasRipple(*scene, 0.85f));
    ASSERT_EQ(log.count("water"), 1);
    EXPECT_FALSE(log.events.back().isDrag);
    EXPECT_GT(log.events.back().value, 0);

    log.events.clear();
    clock = 1001;
    // The moves come at 0.0, 0.1, 0.2, 0.3 and 0.4 s. Three sounds fit a smallest gap above 0.1 s
    // and up to 0.2 s: the first, third and fifth move are heard.
    for (int i = 0; i < 5; ++i) {
        scene->handlePointer(true, "move", 0.5f + 0.01f * (i + 1), 0.2f, 1920, 1080);
        clock += 0.1;
    }
    EXPECT_EQ(log.count("water"), 3);
    EXPECT_EQ(log.count("skim"), 0); // each move is 0.01: too small to skim
}

TEST(ScenePointer, MoonTapAndSkyTap) {
    for (bool moonStage : {false, true}) {
        SCOPED_TRACE(moonStage);
        auto cart = pondTheme();
        if (moonStage) {
            cart.id = "01-velmora";
        }
        auto scene = makeScene(cart);
        EventLog log;
        log.attach(*scene);
        // The moon's place is given in lake coordinates, while the handler takes screen positions,
        // so it is converted for this view size.
        auto p = scene->lakeUVToScreen(0.682f, 0.64f, 1920, 1080);
        scene->handlePointer(true, "down", p.x, p.y, 1920, 1080);
        EXPECT_EQ(scene->moonPulseAmp, 1);
        EXPECT_EQ(scene->moonPulseStartSimTime, scene->simTimeSec);
        EXPECT_EQ(log.count("moon"), 1);
        // The reflection lies at 0.62 of the water's height; with the horizon at 0.45 that is a v
        // of 0.279.
        auto reflection = scene->lakeUVToScreen(0.682f, 0.62f * 0.45f, 1920, 1080);
        bool found = false;
        for (const auto& r : scene->rippleRing) {
            found = found || (r.strength == 0.92f && std::abs(r.ny - reflection.y) < 1e-5f);
        }
        EXPECT_TRUE(found);
        // The same tap also releases five breeze particles, except under the cartridge id set
        // above, which expects none.
        EXPECT_EQ(liveBreeze(*scene), moonStage ? 0 : 5);
    }

    auto dry = makeScene(dryTheme());
    EventLog log;
    log.attach(*dry);
    dry->handlePointer(true, "down", 0.2f, 0.8f, 1920, 1080);
    EXPECT_EQ(liveBreeze(*dry), 3);
    EXPECT_TRUE(hasRipple(*dry, 0.72f));
    EXPECT_EQ(log.count("water"), 0);
    // A fresh scene shows that moving through the sky with the button held does nothing, where a
    // press gave particles and a ripple.
    auto dragged = makeScene(dryTheme());
    dragged->handlePointer(true, "move", 0.2f, 0.8f, 1920, 1080);
    EXPECT_EQ(liveBreeze(*dragged), 0);
    EXPECT_EQ(liveRipples(*dragged), 0);
}

TEST(ScenePointer, TreeAreaIgnoresTapsAboveTheWater) {
    auto cart = pondTheme();
    cart.id = "01-velmora#panorama";
    auto scene = makeScene(cart);
    EventLog log;
    log.attach(*scene);
    auto p = scene->lakeUVToScreen(0.7f, 0.8f, 1920, 1080);
    scene->handlePointer(true, "down", p.x, p.y, 1920, 1080);
    // The tap is not taken as a press, but the pointer is still tracked: its position is stored
    // and the scene stops being calm.
    EXPECT_FALSE(scene->isPointerDown);
    EXPECT_TRUE(scene->pointerInsideStage);
    EXPECT_EQ(scene->rawMouse.x, p.x);
    EXPECT_FALSE(scene->isCalmIdle);
    EXPECT_EQ(liveRipples(*scene), 0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(scene->moonPulseAmp, 0);

    // The trunk: low left corner above 0.468, mirrored on a flipped theme.
    for (bool flipped : {false, true}) {
        auto c = cart;
        c.flipHorizontal = flipped;
        auto s = makeScene(c);
        auto trunk = s->lakeUVToScreen(flipped ? 0.7f : 0.3f, 0.47f, 1920, 1080);
        s->handlePointer(true, "down", trunk.x, trunk.y, 1920, 1080);
        EXPECT_EQ(liveRipples(*s), 0) << flipped;
        auto open = s->lakeUVToScreen(flipped ? 0.3f : 0.7f, 0.3f, 1920, 1080);
        s->handlePointer(true, "down", open.x, open.y, 1920, 1080);
        // The tap on the trunk left no ripple, so this one must come from the tap on open water.
        EXPECT_EQ(liveRipples(*s), 1) << flipped;
    }
}

TEST(SceneEffects, NamedEffectsAndWind) {
    // Each row gives the effect, whether the theme has water, and the ripples and breeze particles
    // expected directly after the call. A new scene per row keeps the counts from adding up.
    struct Case {
        const char* name;
        bool water;
        int ripples;
        int breeze;
    } cases[] = {
        {"water", true, 1, 0}, {"rain", true, 3, 0}, {"rain", false, 0, 0},   {"petal", true, 0, 6},
        {"moon", true, 1, 4},  {"wind", true, 0, 6}, {"thunder", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.water ? " water" : " dry"));
        auto scene = makeScene(c.water ? pondTheme() : dryTheme());
        scene->triggerEffect(c.name, 1920, 1080);
        EXPECT_FALSE(scene->isCalmIdle);
        EXPECT_EQ(liveRipples(*scene), c.ripples);
        EXPECT_EQ(liveBreeze(*scene), c.breeze);
    }
    for (bool flipped : {false, true}) {
        auto cart = pondTheme();
        cart.flipHorizontal = flipped;
        auto scene = makeScene(cart);
        scene->triggerWindGust();
        EXPECT_EQ(scene->windGust, 1.1f);
        // Looks at the first six breeze slots, the same number that the "wind" row expects. They
        // start near the left edge and move right, or near the right edge and move left on a
        // flipped theme.
        for (int k = scene->ambientCount; k < scene->ambientCount + 6; ++k) {
            EXPECT_EQ(scene->pVelU[k] > 0, !flipped);
            EXPECT_NEAR(scene->pLakeU[k], flipped ? 0.96f : 0.04f, 0.081f);
        }
    }
}

TEST(SceneMelody, NotesPickTheirBandLane) {
    struct Case {
        float nx;
        float x;
        int lane; // 0...3 low, 4...7 high
    } cases[] = {{0.95f, 0.88f, 6}, {0.0f, 0.12f, 1}, {0.5f, 0.5f, 4}, {0.3f, 0.3f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nx);
        auto scene = makeScene(pondTheme());
        scene->applyMusicNote(true, c.nx, 0.9f, 0.5f);
        EXPECT_EQ(scene->musicFocusTarget.x, c.x);
        // The note's height of 0.9 is cut to 0.03 below the horizon, so the focus stays on the
        // water.
        EXPECT_NEAR(scene->musicFocusTarget.y, 0.45f - 0.03f, 1e-6f);
        // Laid out in one row so that the index equals the lane number, which lets the loop check
        // that one lane was raised and the other seven stayed at 0.
        float lanes[8] = {scene->musicLowTarget.x,  scene->musicLowTarget.y,  scene->musicLowTarget.z,
                          scene->musicLowTarget.w,  scene->musicHighTarget.x, scene->musicHighTarget.y,
                          scene->musicHighTarget.z, scene->musicHighTarget.w};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(lanes[i], i == c.lane ? 0.41f : 0.0f) << i;
        }
        EXPECT_NEAR(scene->musicSwellTarget, 0.34f, 1e-6f);
        EXPECT_NEAR(scene->audioEnergyTarget, 0.16f, 1e-6f);
        EXPECT_EQ(liveRipples(*scene), 1);
    }
    auto dry = makeScene(dryTheme());
    dry->applyMusicNote(true, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(liveRipples(*dry), 0);
}

TEST(ScenePhotoFraming, ClampsAndMovesFishAndParticlesUnderTheNewWaterLine) {
    struct Case {
        float themeHorizon, h, f, wantH, wantF;
    } cases[] = {
        {0.45f, 0.9f, 0.3f, 0.72f, 0.3f},
        {0.45f, NAN, 2.0f, 0.45f, 1.0f},
        {0.1f, NAN, NAN, 0.18f, 0.5f},
        {0.45f, 0.3f, -1.0f, 0.3f, 0.0f},
    };
    for (const auto& c : cases) {
        auto cart = pondTheme();
        cart.horizonUv = c.themeHorizon;
        auto scene = makeScene(cart);
        scene->applyPhotoFraming(c.h, c.f);
        EXPECT_EQ(scene->cartridge.horizonUv, c.wantH);
        EXPECT_EQ(scene->cartridge.focalX, c.wantF);
        EXPECT_FALSE(scene->isCalmIdle);
    }

    auto scene = makeScene(pondTheme());
    addFish(*scene, 0.5f, 0.4f);
    scene->koiSchool[0].spine1V = 0.38f;
    scene->koiSchool[0].spine3V = 0.2f;
    scene->koiSchool[0].goalV = 0.4f;
    scene->applyPhotoFraming(0.3f, 0.5f);
    const auto& fish = scene->koiSchool[0];
    // The fish may reach 0.065 below the new horizon: 0.3 - 0.065 = 0.235. It moves down by 0.165,
    // and its spine points move by the same amount so the body keeps its shape.
    EXPECT_NEAR(fish.v, 0.235f, 1e-6f);
    EXPECT_NEAR(fish.spine1V, 0.38f - 0.165f, 1e-6f);
    // Moving by 0.165 would put this point at 0.035, so it stops at the lower limit of 0.05.
    EXPECT_NEAR(fish.spine3V, 0.05f, 1e-6f);
    // The goal has a lower ceiling than the fish, 0.09 below the horizon.
    EXPECT_NEAR(fish.goalV, 0.21f, 1e-6f);
    for (int k = 0; k < scene->pelletStartIdx; ++k) {
        // Particles at or past this state must have both their position and their target under the
        // new water line. For the others just the target is checked, so they may still be above
        // the water.
        if (scene->pState[k] >= 0.005f) {
            EXPECT_LE(scene->pLakeV[k], 0.3f - 0.012f + 1e-6f);
            EXPECT_LE(scene->pTargetWaterV[k], 0.3f - 0.014f + 1e-6f);
        } else {
            EXPECT_LE(scene->pTargetWaterV[k], 0.3f - 0.016f + 1e-6f);
        }
    }
}

} // namespace

namespace {

TEST(SceneInputs, NonFinitePointsAreRefused) {
    auto scene = makeScene(pondTheme());
    scene->handlePointer(true, "down", NAN, 0.2f, 1920, 1080);
    // One bad coordinate refuses the whole point: x is a usable 0.4 here, yet the pointer must
    // stay at its starting 0.5.
    scene->handlePointer(false, "move", 0.4f, INFINITY, 1920, 1080);
    scene->applyMusicNote(true, NAN, 0.2f, 0.5f);
    scene->applyMusicNote(true, 0.4f, 0.2f, NAN);
    EXPECT_FALSE(scene->isPointerDown);
    EXPECT_EQ(scene->rawMouse.x, 0.5f);
    EXPECT_EQ(scene->musicFocusTarget.x, 0.5f);
    EXPECT_TRUE(scene->isCalmIdle);
    // A step follows because a stored NaN might show up just when the frame's values are computed
    // from it.
    auto u = scene->step(1.0f / 60, 1920, 1080);
    EXPECT_TRUE(std::isfinite(u.bg.pointerAndParallax.x));
    EXPECT_TRUE(std::isfinite(u.bg.weather.z));
    // A note whose height is not a number goes to the lowest focus height.
    scene->applyMusicNote(false, 0.4f, NAN, 0.5f);
    EXPECT_EQ(scene->musicFocusTarget.y, 0.08f);
}

} // namespace
