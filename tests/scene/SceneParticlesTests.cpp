#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

bool within(float x, float lo, float hi) {
    return x >= lo - 1e-5f && x <= hi + 1e-5f;
}

TEST(SceneSpawn, RespawnAreasOnFlippedAndUnflippedThemes) {
    const float H = 0.45f;
    struct Case {
        const char* name;
        std::function<void(ThemeCartridge&)> setup;
        std::function<bool(float u, float v, bool flipped)> inArea;
    } cases[] = {
        {"generic", [](ThemeCartridge&) {},
         [H](float u, float v, bool f) {
             float m = f ? 1 - u : u;
             return (within(m, -0.08f, 0.96f) && within(v, 1.02f, 1.28f)) ||
                    (within(m, -0.15f, -0.07f) && within(v, H + 0.16f, H + 0.52f));
         }},
        {"embers", [](ThemeCartridge& c) { c.particleMode = "embers"; },
         [](float u, float v, bool) { return within(u, -0.04f, 1.04f) && within(v, -0.05f, 0.10f); }},
        {"fireflies", [](ThemeCartridge& c) { c.particleMode = "fireflies"; },
         [](float u, float v, bool) { return within(u, 0.02f, 0.98f) && within(v, 0.08f, 0.92f); }},
        {"moon stage", [](ThemeCartridge& c) { c.id = "01-velmora"; },
         [H](float u, float v, bool f) {
             float m = f ? 1 - u : u;
             return (within(m, -0.12f, -0.04f) && within(v, H + 0.14f, H + 0.48f)) ||
                    (within(m, -0.04f, 0.44f) && within(v, 1.02f, 1.22f)) ||
                    (within(m, 0.45f, 0.86f) && within(v, 1.03f, 1.24f));
         }},
        {"tree stage", [](ThemeCartridge& c) { c.id = "01-velmora#panorama"; },
         [](float u, float v, bool f) {
             float m = f ? 1 - u : u;
             return within(v, 0.55f, 0.86f) && within(m, 0.11f, 0.45f);
         }},
    };
    for (const auto& c : cases) {
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (flipped ? " flipped" : ""));
            auto cart = pondTheme();
            cart.flipHorizontal = flipped;
            c.setup(cart);
            auto scene = makeScene(cart);
            float lowU = 10, highU = -10;
            for (int n = 0; n < 400; ++n) {
                scene->spawnSkyParticle(5, std::nullopt, std::nullopt, std::nullopt, true);
                float u = scene->pLakeU[5], v = scene->pLakeV[5];
                ASSERT_TRUE(c.inArea(u, v, flipped)) << u << ", " << v;
                EXPECT_EQ(scene->pLife[5], 0.02f);
                EXPECT_EQ(scene->pState[5], 0);
                lowU = std::min(lowU, u);
                highU = std::max(highU, u);
            }
            EXPECT_GT(highU - lowU, 0.2f); // the draws spread over the area
        }
    }
}

TEST(SceneSpawn, HeroesFirefliesAndWaterSlots) {
    auto scene = makeScene(pondTheme());
    for (int k : {0, 1}) {
        EXPECT_TRUE(within(scene->pNormSize[k], 0.0185f, 0.0225f)) << k;
        EXPECT_TRUE(within(scene->pTargetWaterV[k], 0.09f, 0.21f)) << k;
    }
    for (int k = 2; k < scene->skyAmbientCount; ++k) {
        EXPECT_LE(scene->pNormSize[k], 0.0155f);
        EXPECT_GE(scene->pTargetWaterV[k], 0.21f);
    }
    for (int k = scene->skyAmbientCount; k < scene->ambientCount; ++k) {
        EXPECT_EQ(scene->pState[k], 1);
        EXPECT_TRUE(within(scene->pLakeU[k], 0.02f, 0.98f));
        EXPECT_TRUE(within(scene->pLakeV[k], 0.04f, 0.45f - 0.012f));
        EXPECT_TRUE(within(scene->pDepth[k], 0.02f, 1));
        EXPECT_NE(scene->pWaterVariant[k], 0);
    }

    auto moonCart = pondTheme();
    moonCart.id = "01-velmora";
    auto moon = makeScene(moonCart);
    EXPECT_TRUE(within(moon->pNormSize[2], 0.0185f, 0.0225f));

    auto ff = pondTheme();
    ff.particleMode = "fireflies";
    auto fireflies = makeScene(ff);
    for (int k = 0; k < fireflies->ambientCount; ++k) {
        EXPECT_TRUE(within(fireflies->pBaseFall[k], -0.008f, 0)) << k;
        EXPECT_EQ(fireflies->pState[k], 0); // no floating water slots outside "atlas_dual"
    }
    EXPECT_LT(fireflies->pNormSize[0], 0.0155f + 1e-6f); // no heroes either

    auto dry = makeScene(dryTheme());
    for (int k = dry->skyAmbientCount; k < dry->ambientCount; ++k) {
        EXPECT_EQ(dry->pState[k], 0);
        EXPECT_EQ(dry->pTargetWaterV[k], -0.08f);
    }
}

TEST(SceneSpawn, InitialCoordinatesAreUsed) {
    auto cart = pondTheme();
    cart.initialSkyCoords = {{0.2f, 0.7f, 0.03f}, {0.4f, 0.8f, 0.01f}, {0.6f, 0.9f, 0.01f}};
    cart.initialWaterCoords = {{0.3f, 0.9f, 0.01f}};
    auto scene = makeScene(cart);
    EXPECT_EQ(scene->pLakeU[0], 0.2f);
    EXPECT_EQ(scene->pLakeV[0], 0.7f);
    EXPECT_EQ(scene->pNormSize[0], 0.0225f); // hero: min(size, 0.0225)
    EXPECT_EQ(scene->pLakeU[2], 0.6f);
    EXPECT_NEAR(scene->pNormSize[2], 0.0062f, 1e-6f); // 0.01 x 0.62
    EXPECT_NEAR(scene->pLakeV[3], 0.88f, 1e-6f);
    EXPECT_NEAR(scene->pLakeV[4], 0.88f + 0.36f / 23, 1e-6f);
    const int w = scene->skyAmbientCount;
    EXPECT_EQ(scene->pLakeU[w], 0.3f);
    EXPECT_NEAR(scene->pLakeV[w], 0.45f - 0.012f, 1e-6f);
}

TEST(SceneBurst, UsesThePoolInTurnAndRefusesBadArguments) {
    auto scene = makeScene(pondTheme());
    ASSERT_EQ(scene->breezeExtraCount, 22);
    scene->spawnBreezeBurst(5, 0.5f, 0.8f, 0.1f, 0.1f, 0.2f);
    EXPECT_EQ(scene->breezeCursor, 5);
    scene->spawnBreezeBurst(100, 0.5f, 0.8f, 0.1f, 0.1f, 0.2f);
    EXPECT_EQ(scene->breezeCursor, 5);
    for (int k = scene->ambientCount; k < scene->pelletStartIdx; ++k) {
        EXPECT_EQ(scene->pLife[k], 0.02f);
        EXPECT_GE(scene->pLakeV[k], 0.45f + 0.03f);
    }
    for (auto bad : {NAN, INFINITY}) {
        scene->spawnBreezeBurst(3, bad, 0.5f, 0.1f, 0.1f, 0.1f);
        scene->spawnBreezeBurst(3, 0.5f, 0.5f, 0.1f, 0.1f, bad);
        scene->spawnBreezeBurst(3, 0.5f, 0.5f, bad, 0.1f, 0.1f);
    }
    scene->spawnBreezeBurst(0, 0.5f, 0.5f, 0.1f, 0.1f, 0.1f);
    EXPECT_EQ(scene->breezeCursor, 5);
}

TEST(ScenePush, MovesOnlyFloatingParticlesOnWater) {
    auto scene = makeScene(pondTheme());
    const int air = 3, floating = scene->skyAmbientCount + 2;
    scene->pLakeU[air] = scene->pLakeU[floating] = 0.5f;
    scene->pLakeV[air] = scene->pLakeV[floating] = 0.2f;
    scene->pushParticles(0.49f, 0.2f, 0.1f, 0.01f);
    EXPECT_EQ(scene->pVelU[air], 0);
    EXPECT_GT(scene->pVelU[floating], 0.0011f * 0.15f);

    auto dry = makeScene(dryTheme());
    dry->pLakeU[air] = 0.5f;
    dry->pLakeV[air] = 0.2f;
    dry->pushParticles(0.49f, 0.2f, 0.1f, 0.01f);
    EXPECT_GT(dry->pVelU[air], 0);
}

TEST(SceneParticleFrame, HiddenSlotsKeepTheirRecordButNotTheirOpacity) {
    auto scene = makeScene(pondTheme());
    addFish(*scene, 0.5f, 0.2f);
    scene->step(1.0f / 60, 1920, 1080);
    scene->spawnFoodPellets(3, 0.5f, 0.2f, 1920, 1080);
    scene->step(1.0f / 60, 1920, 1080);
    const auto before = scene->gpuInstances[4];
    EXPECT_GT(before.meta.x, 0);
    scene->particlesVisible = false;
    scene->step(1.0f / 60, 1920, 1080);
    for (int k = 0; k < scene->pelletStartIdx; ++k) {
        EXPECT_EQ(scene->gpuInstances[k].meta.x, 0) << k;
    }
    EXPECT_EQ(scene->gpuInstances[4].offsetAndSize.x, before.offsetAndSize.x);
    EXPECT_EQ(scene->gpuInstances[4].colorAndRot.y, before.colorAndRot.y);
    EXPECT_EQ(scene->gpuInstances[4].meta.z, before.meta.z);
    int drawnPellets = 0;
    for (int k = scene->pelletStartIdx; k < scene->totalParticles; ++k) {
        drawnPellets += scene->gpuInstances[k].meta.x > 0.004f ? 1 : 0;
    }
    EXPECT_EQ(drawnPellets, 3);
}

TEST(SceneParticleFrame, DryStageWrapsAtTheEdges) {
    auto scene = makeScene(dryTheme());
    const int k = 4;
    scene->pLakeU[k] = 1.0899f;
    scene->pLakeV[k] = 0.6f;
    scene->pVelU[k] = 0.5f;
    scene->pAge[k] = 0;
    scene->pMaxAge[k] = 100;
    scene->step(1.0f / 60, 1920, 1080);
    EXPECT_EQ(scene->pLakeU[k], -0.07f);
    EXPECT_NEAR(scene->pVelU[k], 0.5f * std::pow(0.4f, 1.0f / 60), 1e-6f);
}

TEST(SceneParticleFrame, SkyParticlesLandOnTheirLineAndSettle) {
    auto scene = makeScene(pondTheme());
    const int k = 6;
    scene->pLakeV[k] = scene->pTargetWaterV[k] + 0.0001f;
    scene->pAge[k] = 50; // far past its age: on the pond it does not expire in the air
    for (int i = 0; i < 120 && scene->pState[k] == 0; ++i) {
        EXPECT_EQ(scene->pLife[k], 1);
        scene->step(1.0f / 60, 1920, 1080);
    }
    EXPECT_EQ(scene->pState[k], 0.01f);
    EXPECT_EQ(scene->pLakeV[k], scene->pTargetWaterV[k]);
    EXPECT_EQ(scene->pAge[k], 0);
    double landed = scene->simTimeSec;
    while (scene->pState[k] < 1 && scene->simTimeSec - landed < 2) {
        scene->step(1.0f / 60, 1920, 1080);
    }
    EXPECT_NEAR(scene->simTimeSec - landed, 0.6, 0.03);
    EXPECT_EQ(scene->gpuInstances[k].phaseAndPad.w, 1);

    // Airborne sky particles of a pond never fade in the air.
    auto pond = makeScene(pondTheme());
    for (int i = 0; i < 600; ++i) {
        pond->step(1.0f / 60, 1920, 1080);
        for (int s = 0; s < pond->skyAmbientCount; ++s) {
            if (pond->pState[s] < 0.005f && pond->pAge[s] > 1.3f) {
                ASSERT_EQ(pond->pLife[s], 1) << s;
            }
        }
    }
}

TEST(SceneParticleFrame, FloatingParticlesStayOnTheWaterAndRingsReachThemNearby) {
    auto scene = makeScene(pondTheme());
    for (int i = 0; i < 60 * 40; ++i) {
        if (i % 30 == 0) {
            scene->addRipple(false, 0.3f + 0.001f * (i % 400), 0.2f, 1.5f);
        }
        scene->triggerWindGust();
        scene->step(1.0f / 60, 1920, 1080);
        for (int k = 0; k < scene->ambientCount; ++k) {
            if (scene->pState[k] >= 0.005f) {
                ASSERT_GE(scene->pLakeV[k], 0.02f);
                ASSERT_LE(scene->pLakeV[k], 0.45f - 0.011f + 1e-6f);
            }
        }
    }
}

TEST(SceneParticleFrame, NonRetinaMinimumSize) {
    auto cart = pondTheme();
    cart.particleMode = "snow"; // sprite scale 1 in every frame
    auto scene = makeScene(cart);
    const int k = 5;
    scene->pNormSize[k] = 0.0001f;
    scene->isNonRetinaLargeDisplay = true;
    scene->petalSizeScale = 1.5f;
    scene->step(1.0f / 60, 800, 600);
    EXPECT_FLOAT_EQ(scene->gpuInstances[k].offsetAndSize.z, 13.5f * 1.5f);
    EXPECT_FLOAT_EQ(scene->gpuInstances[k].offsetAndSize.w, 13.5f * 1.5f);
    scene->isNonRetinaLargeDisplay = false;
    scene->step(1.0f / 60, 800, 600);
    EXPECT_FLOAT_EQ(scene->gpuInstances[k].offsetAndSize.z, 0.58f * 1.5f * 1.167f * 800 * 0.0001f);
}

} // namespace

namespace {

TEST(SceneParticleFrame, TreeAndMoonStagesFinishParticlesPastTheirEdges) {
    struct Case {
        const char* id;
        float edge;
    } cases[] = {{"01-velmora#panorama", 1.08f}, {"01-velmora", 1.16f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto cart = pondTheme();
        cart.id = c.id;
        auto scene = makeScene(cart);
        const int sky = 5, breeze = scene->ambientCount + 1;
        scene->spawnBreezeBurst(3, 0.5f, 0.8f, 0.1f, 0.1f, 0.1f);
        for (int k : {sky, breeze}) {
            scene->pLakeU[k] = c.edge + 0.05f;
            scene->pLakeV[k] = 0.8f;
            scene->pVelU[k] = 0;
        }
        scene->step(1.0f / 60, 1920, 1080);
        EXPECT_LT(scene->pLakeU[sky], c.edge);
        EXPECT_EQ(scene->pLife[sky], 0.02f); // respawned, fading in
        EXPECT_EQ(scene->pLife[breeze], 0);  // a breeze particle ends dark
    }
}

} // namespace
