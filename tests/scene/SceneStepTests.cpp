/*
 * Drives scenes through step() with hand-set clocks, pointers and music, and checks what changes
 * over time: the clamped time step, the ripple ring, kicks and wave drops, the idle flag,
 * hold-to-feed and the pointer trail. Simulated time moves only by step() or by writing
 * simTimeSec, which lets a test place an event at an exact age. Many tests write scene fields
 * directly before a step, and timing checks allow for a frame or two because events fire on whole
 * steps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

TEST(SceneStep, ClampsTheTimeStepAndTheViewSize) {
    struct Case {
        float dt;
        // Zero and negative steps are raised to 0.001 s, long ones cut to 0.05 s, and non-finite
        // ones replaced by a 60 Hz frame.
        double advance;
    } cases[] = {
        {0, 0.001}, {-1, 0.001}, {0.2f, 0.05}, {NAN, 1.0f / 60}, {INFINITY, 1.0f / 60}, {0.02f, 0.02f},
    };
    auto scene = makeScene(pondTheme());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        double before = scene->simTimeSec;
        scene->step(c.dt, 1920, 1080);
        EXPECT_NEAR(scene->simTimeSec - before, c.advance, 1e-9);
    }
    struct Size {
        // Each axis is handled on its own: a value below 1 or not finite becomes 1 while the other
        // axis keeps its size.
        float w, h, wantW, wantH;
    } sizes[] = {{0, 0, 1, 1}, {NAN, 1080, 1, 1080}, {0.5f, INFINITY, 1, 1}, {2560, 1440, 2560, 1440}};
    for (const auto& s : sizes) {
        auto u = scene->step(1.0f / 60, s.w, s.h);
        EXPECT_EQ(scene->lastScreenSize.x, s.wantW);
        EXPECT_EQ(scene->lastScreenSize.y, s.wantH);
        EXPECT_EQ(u.bg.resolutionAndTex.x, s.wantW);
        EXPECT_EQ(u.particles.resAndTime.y, s.wantH);
    }
}

TEST(SceneRipples, RingFillsFromTheCursorThenReplacesTheWeakest) {
    auto scene = makeScene(pondTheme());
    scene->simTimeSec = 10;
    for (int i = 0; i < 16; ++i) {
        // Ripples go in 0.15 s apart, so the clock ends at 12.4. Slot 0 then weighs e^(-0.95 x
        // 2.4), about 0.10, and slot 5 weighs 0.2 x e^(-0.95 x 1.65), about 0.04.
        scene->addRipple(false, 0.1f + 0.05f * i, 0.2f, i == 5 ? 0.2f : 1.0f);
        EXPECT_EQ(scene->rippleCursor, (i + 1) % 16);
        scene->simTimeSec += 0.15;
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(scene->rippleRing[i].nx, 0.1f + 0.05f * i, 1e-6f);
    }
    // Slot 5 has the smallest strength x e^(-0.95 age) although slot 0 is older.
    scene->addRipple(false, 0.9f, 0.9f, 1);
    EXPECT_EQ(scene->rippleRing[5].nx, 0.9f);
    EXPECT_EQ(scene->rippleCursor, 6);

    // Equal weights: the first slot visited from the cursor wins.
    auto tie = makeScene(pondTheme());
    tie->simTimeSec = 10;
    for (int i = 0; i < 16; ++i) {
        tie->addRipple(false, 0.5f, 0.2f, 1);
    }
    EXPECT_EQ(tie->rippleCursor, 0);
    tie->addRipple(false, 0.7f, 0.2f, 1);
    EXPECT_EQ(tie->rippleRing[0].nx, 0.7f);
    // The new ripple in slot 0 has the same strength and time as the rest, so all sixteen still
    // tie and the cursor at 1 decides.
    tie->addRipple(false, 0.8f, 0.2f, 1);
    EXPECT_EQ(tie->rippleRing[1].nx, 0.8f);
    EXPECT_EQ(tie->rippleCursor, 2);
}

TEST(SceneRipples, ClampsAndRefusesArguments) {
    auto scene = makeScene(pondTheme());
    scene->simTimeSec = 3;
    // Positions may reach a quarter of the picture beyond its edges. The strength of -3 loses its
    // sign and is then capped at 2.5.
    scene->addRipple(false, 2, -1, -3);
    EXPECT_EQ(scene->rippleRing[0].strength, 2.5f);
    EXPECT_EQ(scene->rippleRing[0].nx, 1.25f);
    EXPECT_EQ(scene->rippleRing[0].ny, -0.25f);
    EXPECT_EQ(scene->rippleCursor, 1);
    for (float bad : {0.0f, NAN, INFINITY}) {
        scene->addRipple(true, 0.5f, 0.5f, bad);
        // 0 is a valid position, so NaN takes its place in the round where the bad strength is 0.
        scene->addRipple(true, bad == 0 ? NAN : bad, 0.5f, 1);
    }
    EXPECT_EQ(scene->rippleCursor, 1);
    EXPECT_TRUE(scene->isCalmIdle); // refused ripples stamp nothing
    // The first argument marks a ripple as interactive. Only such a ripple ends the calm state;
    // the accepted one above passed false and left it on.
    scene->addRipple(true, 0.5f, 0.5f, 1);
    EXPECT_FALSE(scene->isCalmIdle);
    EXPECT_EQ(scene->lastInteractiveSimTime, 3);
}

TEST(SceneRipples, LifetimeAndFreeWindowDependOnWater) {
    for (bool water : {true, false}) {
        SCOPED_TRACE(water);
        auto scene = makeScene(water ? pondTheme() : dryTheme());
        scene->simTimeSec = 20;
        for (int i = 0; i < 16; ++i) {
            scene->addRipple(false, 0.5f, 0.3f, 1);
        }
        // Stepping from 23.99 by 0.01 lands on 24, which makes ripples started at 20 exactly 4 s
        // old. That is within their life on water and past it on a dry theme.
        scene->simTimeSec = 24 - 0.01;
        scene->step(0.01f, 1920, 1080); // every ripple is 4 s old now
        EXPECT_EQ(scene->activeRipplesScratch.size(), water ? 16u : 0u);
        if (water) {
            const auto& r = scene->activeRipplesScratch[3];
            // The z lane carries the start time on the shader's clock, not the age.
            EXPECT_NEAR(r.z, scene->shaderTime() - 4.0f, 1e-4f);
        }
        scene->rippleRing[0].strength = 2; // strong but old: still counts as free
        scene->rippleCursor = 0;
        // By weight alone slot 0 at strength 2 would be the last choice. It is taken because at 4
        // s a slot is free for reuse, even on water where its ripple is still drawn.
        scene->addRipple(false, 0.1f, 0.1f, 0.5f);
        EXPECT_EQ(scene->rippleRing[0].nx, 0.1f);
    }
}

// Plays a steady sound and adds a kick to a single sample: reading the sample clears the flag, so
// a test sets it again for each kick.
struct KickProvider {
    bool kick = false;
    MusicRealtimeSpectrumSample operator()() {
        auto s = MusicRealtimeSpectrumSample::silent();
        s.kick = kick;
        kick = false;
        s.energy = 0.5f;
        s.low = {0.6f, 0.2f, 0.1f, 0.1f};
        s.onsetNx = 0.3f;
        s.onsetNy = 0.2f;
        s.onsetStrength = 0.9f;
        s.onsetFreqHz = 440;
        return s;
    }
};

TEST(SceneMusic, OnlyTheFirstOfTwoCloseKicksMakesARippleAPetalAndAnEvent) {
    auto scene = makeScene(pondTheme());
    EventLog log;
    log.attach(*scene);
    // The callback holds a shared pointer because std::function copies its callable; the test and
    // the scene must see the same kick flag.
    auto provider = std::make_shared<KickProvider>();
    scene->musicSpectrumProvider = [provider] { return (*provider)(); };
    for (int i = 0; i < 180; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
    }
    auto breezeLive = [&] {
        int n = 0;
        // Breeze petals live between the ambient particles and the pellets.
        for (int k = scene->ambientCount; k < scene->pelletStartIdx; ++k) {
            n += scene->pLife[k] > 0 ? 1 : 0;
        }
        return n;
    };
    provider->kick = true;
    scene->step(1.0f / 60, 1920, 1080);
    const float density1 = scene->musicOnsetDensity;
    EXPECT_GT(density1, 0.9f);
    EXPECT_EQ(scene->musicFocusTarget.x, 0.3f);
    EXPECT_EQ(scene->musicFocusTarget.y, 0.2f);
    EXPECT_GE(scene->musicShimmerTarget, 0.5f + 0.38f * 0.9f - 1e-4f);
    EXPECT_EQ(log.count("music_droplet"), 1);
    EXPECT_EQ(log.events.back().value, 440);
    EXPECT_EQ(liveRipples(*scene), 1);
    EXPECT_EQ(breezeLive(), 1);
    ASSERT_EQ(scene->activeRipplesScratch.size(), 1u);
    // 0.95 x 0.9 is 0.855, inside the range 0.76 to 0.92, so the clamp leaves it as it is.
    EXPECT_NEAR(scene->activeRipplesScratch[0].w, std::clamp(0.95f * 0.9f, 0.76f, 0.92f), 1e-6f);

    for (int i = 0; i < 60; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
    }
    const float decayed = scene->musicOnsetDensity;
    provider->kick = true;
    // The focus is moved away first, so its return to 0.3 proves that the second kick was still
    // heard although it makes no ripple, petal or event.
    scene->musicFocusTarget = {0.5f, 0.5f};
    scene->step(1.0f / 60, 1920, 1080);
    // The density first decays for one frame at 0.52 per second. The kick then keeps 0.78 of it
    // and adds 0.95.
    EXPECT_NEAR(scene->musicOnsetDensity, 0.78f * decayed * std::pow(0.52f, 1.0f / 60) + 0.95f, 1e-5f);
    EXPECT_EQ(scene->musicFocusTarget.x, 0.3f);
    EXPECT_EQ(log.count("music_droplet"), 1);
    EXPECT_EQ(liveRipples(*scene), 1);
    EXPECT_EQ(breezeLive(), 1);
}

TEST(SceneMusic, WaveDropsKeepTheirSpacing) {
    for (bool raining : {true, false}) {
        SCOPED_TRACE(raining);
        auto scene = makeScene(pondTheme());
        scene->isRaining = raining;
        scene->wavePulseModeEnabled = true;
        std::vector<double> times;
        scene->onAudioEvent = [&](const SceneSimulation::AudioEvent& e) {
            if (e.type == "wave_pulse") {
                times.push_back(scene->simTimeSec);
                EXPECT_GE(e.value, 0.48);
                EXPECT_LE(e.value, 0.64 + 1e-6);
            }
        };
        for (int i = 0; i < 60 * 60; ++i) {
            scene->step(1.0f / 60, 1920, 1080);
        }
        ASSERT_GT(times.size(), 20u);
        // The gap is 1.4 s in rain and 1.7 s otherwise, give or take 0.17 s. The upper check adds
        // one frame because a drop fires on the first step that reaches its time.
        const double lo = raining ? 1.23 : 1.53, hi = raining ? 1.57 : 1.87;
        for (std::size_t i = 1; i < times.size(); ++i) {
            double gap = times[i] - times[i - 1];
            EXPECT_GE(gap, lo - 1e-6);
            EXPECT_LE(gap, hi + 1.0 / 60 + 1e-6);
        }
    }
}

TEST(SceneMusic, WaveDropRippleWaitsForARecentKick) {
    auto scene = makeScene(pondTheme());
    scene->wavePulseModeEnabled = true;
    scene->nextAutoWaveDropSimTime = 1.25;
    scene->simTimeSec = 1.2;
    scene->lastMusicKickSimTime = 1.0; // 0.25 s before the drop
    for (int i = 0; i < 6; ++i) {
        // Six steps carry the clock from 1.2 to 1.32, past the drop due at 1.25. The phase moves
        // on but the ripple is left out, because a kick was heard a quarter of a second earlier.
        scene->step(0.02f, 1920, 1080);
    }
    EXPECT_EQ(scene->autoWavePhase, 1);
    EXPECT_EQ(liveRipples(*scene), 0);
    scene->lastMusicKickSimTime = -10;
    scene->nextAutoWaveDropSimTime = scene->simTimeSec + 0.01;
    scene->step(0.02f, 1920, 1080);
    EXPECT_EQ(scene->autoWavePhase, 2);
    EXPECT_EQ(liveRipples(*scene), 1);
}

TEST(SceneIdle, CalmAfterQuietAndWhileWindDecays) {
    auto scene = makeScene(pondTheme());
    scene->handlePointer(false, "move", 0.3f, 0.3f, 1920, 1080);
    EXPECT_FALSE(scene->isCalmIdle);
    double quietSince = -1;
    for (int i = 0; i < 300 && !scene->isCalmIdle; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
        // The quiet time is counted from the first frame with the pointer speed at or below 0.04,
        // not from the last pointer event.
        if (quietSince < 0 && scene->pointerVelocity <= 0.04f) {
            quietSince = scene->simTimeSec;
        }
    }
    ASSERT_TRUE(scene->isCalmIdle);
    EXPECT_NEAR(scene->simTimeSec - quietSince, 1.8, 2.0 / 60);

    scene->triggerWindGust();
    EXPECT_FALSE(scene->isCalmIdle);
    double calmAt = -1, gustLow = -1;
    // The same 1.8 s wait applies to wind, counted from the frame where the gust has sunk to 0.04.
    // The loop gives up after 15 s.
    for (int i = 0; i < 900 && calmAt < 0; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
        if (gustLow < 0 && scene->windGust <= 0.04f) {
            gustLow = scene->simTimeSec;
        }
        if (scene->isCalmIdle) {
            calmAt = scene->simTimeSec;
        }
    }
    ASSERT_GT(gustLow, 0);
    EXPECT_NEAR(calmAt - gustLow, 1.8, 2.0 / 60);
}

TEST(SceneHold, HoldingOnTheWaterFeedsAfterAPauseAndReleaseResets) {
    auto scene = makeScene(pondTheme());
    addFish(*scene, 0.5f, 0.2f);
    std::vector<double> drops;
    scene->onPondFeedIncremented = [&] { drops.push_back(scene->simTimeSec); };
    const double start = scene->simTimeSec;
    scene->handlePointer(true, "down", 0.5f, 0.2f, 1920, 1080);
    // 36 steps are 0.6 s. Drops come at 0.26 s and then 0.19 s later at 0.45 s; a third would be
    // due at 0.64 s, after the release.
    for (int i = 0; i < 36; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
    }
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_NEAR(drops[0] - start, 0.26, 1.5 / 60);
    EXPECT_NEAR(drops[1] - start, 0.45, 1.5 / 60);
    scene->handlePointer(false, "up", 0.5f, 0.2f, 1920, 1080);
    EXPECT_EQ(scene->waterHoldDuration, 0);
    // One more step shows that the hold time does not start growing again once the pointer is up.
    scene->step(1.0f / 60, 1920, 1080);
    EXPECT_EQ(scene->waterHoldDuration, 0);
    EXPECT_EQ(drops.size(), 2u);
}

TEST(SceneTrail, FollowsAMovingPointerAndFadesOut) {
    auto scene = makeScene(pondTheme());
    auto u = scene->step(1.0f / 60, 1920, 1080);
    EXPECT_EQ(u.bg.weather.w, 0);
    scene->handlePointer(false, "move", 0.4f, 0.4f, 1920, 1080);
    // The second move gives the pointer a distance travelled, and the head of the trail sits at
    // this latest position.
    scene->handlePointer(false, "move", 0.45f, 0.42f, 1920, 1080);
    u = scene->step(1.0f / 60, 1920, 1080);
    EXPECT_EQ(u.bg.weather.w, 1);
    EXPECT_EQ(u.bg.trail[0].x, 0.45f);
    EXPECT_GT(u.bg.trail[0].z, 0.005f);
    // Each node is checked against the one before it: the second has 0.82 of the head's strength.
    EXPECT_NEAR(u.bg.trail[1].z, 0.82f * u.bg.trail[0].z, 1e-6f);
    EXPECT_GT(u.bg.trail[1].x, -10); // nodes move toward the head
    // After ten seconds without movement the strength must be exactly 0, not merely small.
    for (int i = 0; i < 600; ++i) {
        u = scene->step(1.0f / 60, 1920, 1080);
    }
    EXPECT_EQ(u.bg.weather.w, 0);
    EXPECT_EQ(u.bg.trail[2].z, 0);
}

} // namespace
