/*
 * Checks the numbers a scene hands to its shaders: the mapping between screen and picture, the
 * wrapped clock, the packed uniform lanes and the surface flow formula. Most tests set up a
 * scene's fields, take one step() and read the returned background and particle blocks, so
 * expected values include the decay of that one step. coverMapping carries both directions of the
 * screen conversion. The custom lanes have two layouts, and customShaderActive decides which one
 * is packed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

TEST(SceneCover, MappingCases) {
    struct Case {
        // View and texture sizes go in as they are, including zero and NaN; the mapping has to
        // make them usable.
        float viewW, viewH, texW, texH, focal;
        float scaleX, scaleY, centerX;
    } cases[] = {
        {1920, 1080, 3840, 2160, 0.5f, 0.992f, 0.992f, 0.5f},
        {1080, 1920, 3840, 2160, 0.0f, 0.992f * 0.31640625f, 0.992f, 0.158203125f},
        {1080, 1920, 3840, 2160, 1.0f, 0.992f * 0.31640625f, 0.992f, 0.841796875f},
        {1080, 1920, 3840, 2160, NAN, 0.992f * 0.31640625f, 0.992f, 0.5f},
        {2560, 1080, 1920, 1080, 0.5f, 0.992f, 0.992f * (1920.0f / 1080) / (2560.0f / 1080), 0.5f},
        // texHeight 0: the aspect is the width itself (a very wide texture).
        {1920, 1080, 4, 0, 0.5f, 0.992f * (1920.0f / 1080) / 4, 0.992f, 0.5f},
        {0, 0, NAN, 2160, 0.5f, 0.992f, 0.992f / 2160, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewW << "x" << c.viewH << " tex " << c.texW << "x" << c.texH
                                        << " focal " << c.focal);
        auto cart = pondTheme();
        cart.texWidth = c.texW;
        cart.texHeight = c.texH;
        cart.focalX = c.focal;
        auto scene = makeScene(cart);
        // 0.5 is the rest position of the parallax, which makes the shift zero.
        scene->parallax = {0.5f, 0.5f};
        auto m = scene->coverMapping(c.viewW, c.viewH);
        EXPECT_NEAR(m.scale.x, c.scaleX, 1e-6f);
        EXPECT_NEAR(m.scale.y, c.scaleY, 1e-6f);
        EXPECT_NEAR(m.center.x, c.centerX, 1e-6f);
        EXPECT_EQ(m.center.y, 0.5f);
        EXPECT_EQ(m.parallaxShift.x, 0);
    }
}

TEST(SceneCover, PortraitEdgeParallaxAndInverse) {
    auto cart = pondTheme();
    cart.focalX = 0;
    auto scene = makeScene(cart);
    scene->parallax = {0.5f, 0.5f};
    // The left screen edge lies at centre minus half the scale: 0.1582 - 0.992 x 0.1582 is about
    // 0.0013, just inside the picture.
    EXPECT_NEAR(scene->screenToLakeUV(0, 0.5f, 1080, 1920).x, 0.0013f, 1e-4f);

    // The shift grows with the distance from 0.5: 0.4 to the right and -0.4 vertically, each with
    // its own factor.
    scene->parallax = {0.9f, 0.1f};
    auto m = scene->coverMapping(1920, 1080);
    EXPECT_NEAR(m.parallaxShift.x, 0.4f * 0.0045f, 1e-7f);
    EXPECT_NEAR(m.parallaxShift.y, -0.4f * 0.0035f, 1e-7f);

    const float sizes[][2] = {{1920, 1080}, {1080, 1920}, {3440, 1440}, {800, 600}, {1, 1}};
    // The parallax is still off centre here, so the way back must undo the shift too. The last
    // point lies outside the screen, which would fail if either direction clamped.
    const float points[][2] = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0.13f, 0.87f}, {-0.2f, 1.3f}};
    for (auto focal : {0.0f, 0.3f, 1.0f}) {
        scene->cartridge.focalX = focal;
        for (const auto& s : sizes) {
            for (const auto& p : points) {
                auto lake = scene->screenToLakeUV(p[0], p[1], s[0], s[1]);
                auto back = scene->lakeUVToScreen(lake.x, lake.y, s[0], s[1]);
                EXPECT_NEAR(back.x, p[0], 2e-5f);
                EXPECT_NEAR(back.y, p[1], 2e-5f);
            }
        }
    }
}

TEST(SceneClock, ShaderTimeWraps) {
    auto scene = makeScene(pondTheme());
    struct Case {
        double sim;
        // The clock wraps at 80000 s, and a negative time wraps up from the end: -0.5 becomes
        // 79999.5. The values are multiples of a quarter, which a float holds exactly at this
        // size, so they can be compared for equality.
        float shader;
    } cases[] = {{80000.5, 0.5f}, {0, 0}, {79999.75, 79999.75f}, {160001.25, 1.25f}, {-0.5, 79999.5f}};
    for (const auto& c : cases) {
        scene->simTimeSec = c.sim;
        EXPECT_EQ(scene->shaderTime(), c.shader) << c.sim;
    }
    // The step ends on 80000.5, and both uniform blocks must carry the wrapped 0.5 instead of the
    // raw time.
    scene->simTimeSec = 80000.5 - 0.02;
    auto u = scene->step(0.02f, 1920, 1080);
    EXPECT_NEAR(u.bg.timeAndFlags.x, 0.5f, 1e-3f);
    EXPECT_NEAR(u.particles.resAndTime.z, 0.5f, 1e-3f);
}

TEST(SceneUniforms, PresetsAndParticleModes) {
    auto cart = pondTheme();
    for (int i = 0; i < 3; ++i) {
        ThemeColorPreset p;
        p.name = "p" + std::to_string(i);
        // Each colour varies with i in a different channel, so reading one channel tells which
        // preset was used.
        p.glowRGB = {0.1f * i, 0.2f, 0.3f};
        p.accentRGB = {0.4f, 0.5f * i, 0.6f};
        p.petalTintRGB = {0.7f, 0.8f, 0.1f * i};
        cart.presets.push_back(p);
    }
    auto scene = makeScene(cart);
    struct Case {
        int index;
        int preset;
    } cases[] = {{7, 1}, {-2, 0}, {2, 2}, {3, 0}};
    for (const auto& c : cases) {
        scene->presetIndex = c.index;
        auto u = scene->step(1.0f / 60, 1920, 1080);
        EXPECT_FLOAT_EQ(u.bg.glowColor.x, 0.1f * c.preset) << c.index;
        EXPECT_FLOAT_EQ(u.bg.accentColor.y, 0.5f * c.preset) << c.index;
        EXPECT_FLOAT_EQ(u.particles.petalTint.z, 0.1f * c.preset) << c.index;
    }
    // A theme without presets still has to deliver usable colours.
    auto plain = makeScene(pondTheme());
    auto u = plain->step(1.0f / 60, 1920, 1080);
    EXPECT_EQ(u.bg.glowColor.x, 0.24f);
    EXPECT_EQ(u.bg.glowColor.y, 0.91f);
    EXPECT_EQ(u.bg.accentColor.z, 0.88f);
    EXPECT_EQ(u.particles.petalTint.x, 1);

    struct Mode {
        const char* name;
        float code;
    } modes[] = {{"fireflies", 1}, {"snow", 2}, {"embers", 3}, {"atlas_dual", 0}, {"sparks", 0}};
    for (const auto& m : modes) {
        auto c = pondTheme();
        c.particleMode = m.name;
        auto s = makeScene(c);
        EXPECT_EQ(s->step(1.0f / 60, 1920, 1080).particles.resAndTime.w, m.code) << m.name;
    }
}

// A known state, packed lane by lane.
TEST(SceneUniforms, PacksAKnownStateLaneByLane) {
    auto cart = pondTheme();
    cart.flipHorizontal = true;
    cart.texWidth = 0.5f; // below 1: sent as 1
    cart.mistOpacity = 0.4f;
    auto scene = makeScene(cart);
    addFish(*scene, 0.5f, 0.2f);
    addFish(*scene, 0.6f, 0.2f);
    scene->simTimeSec = 100;
    scene->moonPulseStartSimTime = 99;
    scene->moonPulseAmp = 0.7f;
    // Smoothed values are set together with their targets, so the step has no distance to cover
    // and the result can be worked out by hand.
    scene->rawMouse = scene->parallax = {0.5f, 0.35f};
    scene->audioEnergy = scene->audioEnergyTarget = 0.3f;
    scene->windGust = 0.5f;
    scene->rainRippleStrength = 0.01f;
    scene->qualityDetail = 0.75f;
    scene->musicLowBands = scene->musicLowTarget = {0.1f, 0.2f, 0.3f, 0.4f};
    scene->scriptSetCustom(1, 5, 6, 7, 8);
    // The default layout takes script slots 1 to 4 only. Lane 5 belongs to the music there, so
    // these nines must not show up in it.
    scene->scriptSetCustom(5, 9, 9, 9, 9);
    scene->addRipple(false, 0.3f, 0.2f, 0.5f);
    scene->addRipple(false, 0.6f, 0.25f, 0.4f);

    auto u = scene->step(0.01f, 1920, 1080);
    const auto& bg = u.bg;
    const float t = scene->shaderTime();
    EXPECT_EQ(bg.resolutionAndTex.x, 1920);
    EXPECT_EQ(bg.resolutionAndTex.y, 1080);
    EXPECT_EQ(bg.resolutionAndTex.z, 1);
    EXPECT_EQ(bg.resolutionAndTex.w, 2160);
    EXPECT_EQ(bg.timeAndFlags.x, t);
    EXPECT_EQ(bg.timeAndFlags.y, 1);
    EXPECT_EQ(bg.timeAndFlags.z, 0.45f);
    EXPECT_EQ(bg.timeAndFlags.w, 0.5f);
    EXPECT_EQ(bg.celestial.x, 0.682f);
    EXPECT_EQ(bg.celestial.y, 0.64f);
    // The step ends at 100.01, so a pulse started at 99 lies 1.01 s before t.
    EXPECT_NEAR(bg.celestial.z, t - 1.01f, 1e-4f);
    EXPECT_EQ(bg.celestial.w, 0.7f);
    EXPECT_EQ(bg.pointerAndParallax.x, 0.5f);
    EXPECT_EQ(bg.pointerAndParallax.w, 0.35f);
    EXPECT_EQ(bg.dynamics.x, 1);
    EXPECT_EQ(bg.dynamics.y, 0.4f);
    EXPECT_EQ(bg.dynamics.z, 0);
    // Energy fades at 0.32 per second, which leaves about 0.297 after 0.01 s.
    EXPECT_NEAR(bg.dynamics.w, 0.3f * std::pow(0.32f, 0.01f), 0.01f);
    EXPECT_EQ(bg.weather.x, 1);
    EXPECT_EQ(bg.weather.y, 0.75f);
    EXPECT_NEAR(bg.weather.z, 0.5f * std::pow(0.28f, 0.01f), 1e-6f);
    EXPECT_EQ(bg.weather.w, 0);
    EXPECT_EQ(bg.glowColor.w, 2);
    // The rain strength of 0.01 is raised to a floor of 0.05.
    EXPECT_EQ(bg.accentColor.w, 0.05f);
    EXPECT_EQ(bg.ripples[0].x, 0.3f);
    // The ripples were added before the step, so they start one time step before t.
    EXPECT_NEAR(bg.ripples[0].z, t - 0.01f, 1e-4f);
    EXPECT_EQ(bg.ripples[1].w, 0.4f);
    EXPECT_EQ(bg.ripples[2].w, 0);
    EXPECT_EQ(bg.trail[0].w, 1); // flipped, no trail
    EXPECT_EQ(bg.trail[0].x, 0);
    EXPECT_EQ(bg.trail[1].w, 0);
    // Default kernel: koi vector, script slots 1...4, music lanes.
    EXPECT_EQ(bg.custom[0].x, 2);
    EXPECT_EQ(bg.custom[0].y, 0);
    EXPECT_EQ(bg.custom[0].z, 0);
    EXPECT_EQ(bg.custom[1].x, 5);
    EXPECT_EQ(bg.custom[1].w, 8);
    // The order matters: the target decays first, from 0.2 to about 0.1975, and the band then
    // covers about 3 percent of the way to it.
    const float lowTarget = 0.2f * std::pow(0.28f, 0.01f);
    EXPECT_NEAR(bg.custom[5].y, 0.2f + (lowTarget - 0.2f) * (1 - std::pow(0.05f, 0.01f)), 1e-6f);
    EXPECT_EQ(bg.custom[6].x, 0);
    EXPECT_EQ(bg.custom[7].x, scene->musicSwellPhase);
    EXPECT_EQ(bg.custom[7].w, scene->musicFocusPos.x);
    EXPECT_EQ(scene->customParams[0].x, 2);
    EXPECT_EQ(u.particles.petalTint.w, 1);

    // Moon pulse over: start t - 100, amplitude 0.
    scene->simTimeSec = 103;
    // At 103.01 the pulse is just over 4 s old and no longer counts.
    u = scene->step(0.01f, 1920, 1080);
    EXPECT_NEAR(u.bg.celestial.z, scene->shaderTime() - 100, 1e-3f);
    EXPECT_EQ(u.bg.celestial.w, 0);
}

TEST(SceneUniforms, CustomShaderSlotsAndFallback) {
    bool failed = false;
    auto env = seededEnvironment();
    // The callback captures failed by reference, so the test can flip the answer between steps. It
    // also shows that the scene asks with a normalised path, without the "./" of the theme's.
    env.isFallbackCustomShader = [&](const std::filesystem::path& p) {
        EXPECT_EQ(p, std::filesystem::path("/themes/x/scene.fx"));
        return failed;
    };
    auto cart = pondTheme();
    cart.customShaderURL = "/themes/x/./scene.fx";
    auto scene = makeScene(cart, env);
    ASSERT_TRUE(scene->customShaderActive);
    // Sent as 0.2 below, the smallest petal scale the lane carries.
    scene->petalSizeScale = 0.1f;
    // With a custom shader the script owns slots 0 to 6, including those the default layout uses
    // for koi and music; lane 7 stays with the scene.
    for (int s = 0; s < 7; ++s) {
        scene->scriptSetCustom(s, static_cast<float>(s), 0, 0, 1);
    }
    auto u = scene->step(1.0f / 60, 1920, 1080);
    for (int s = 0; s < 7; ++s) {
        EXPECT_EQ(u.bg.custom[s].x, static_cast<float>(s));
    }
    EXPECT_EQ(u.bg.custom[7].x, 1);
    EXPECT_EQ(u.bg.custom[7].z, 0.2f);

    failed = true; // the shader failed to build: default layout, script slots zeroed, for good
    u = scene->step(1.0f / 60, 1920, 1080);
    EXPECT_FALSE(scene->customShaderActive);
    EXPECT_EQ(u.bg.custom[0].x, 0); // koi vector (no fish yet)
    EXPECT_EQ(u.bg.custom[1].x, 0);
    EXPECT_EQ(u.bg.custom[4].x, 0);
    failed = false;
    // A shader that becomes good again is not picked up by a step. Only configure() turns the
    // custom layout back on.
    scene->step(1.0f / 60, 1920, 1080);
    EXPECT_FALSE(scene->customShaderActive);
    scene->configure(cart);
    EXPECT_TRUE(scene->customShaderActive);
}

TEST(SceneUniforms, TreeStageFlagsTheKoiVector) {
    auto cart = pondTheme();
    // The id is the only difference from the plain pond theme, whose flag in this lane is 0.
    cart.id = "01-velmora#panorama";
    auto scene = makeScene(cart);
    auto u = scene->step(1.0f / 60, 1920, 1080);
    EXPECT_EQ(u.bg.custom[0].z, 1);
    EXPECT_EQ(u.bg.custom[0].x, 0);
}

TEST(SceneFlow, SurfaceFlowFormula) {
    auto scene = makeScene(pondTheme());
    // Without swell the flow is a fixed sum of four waves, which the test can compute itself.
    scene->musicSwellAmp = 0;
    const float x = 0.3f, d = 0.5f, q = d * (0.68f * std::sqrt(d) + 0.32f), t = 12.5f, e = 0.2f, w = 0.1f;
    auto flow = scene->surfaceFlow(x, d, q, t, e, w);
    // The wave weights add up to 1 on each axis, so ax and ay are the largest flow possible. With
    // these inputs ax is 0.61 x 0.00875, about 0.0053.
    const float ax = (0.78f * d + 0.22f) * (0.0075f + 0.0045f * e + 0.0035f * w);
    const float ay = (0.8f * d + 0.2f) * (0.0032f + 0.002f * e + 0.0015f * w);
    const float h = 18 * (0.15f * d + 0.85f * q), m = 1 + 0.65f * w;
    const float c1 = std::cos(-19 * h + 26 * x - 1.8f * t), s1 = std::sin(9 * h + 16 * x + 1.35f * t);
    const float c2 = std::cos(23 * h - 2.15f * t * m - 11 * x);
    const float s2 = std::sin(14 * h - 1.65f * t * m + 1.8f * std::sin(0.65f * t + 7 * x));
    EXPECT_NEAR(flow.x, -(0.55f * s2 + 0.3f * c2 + 0.15f * s1) * ax, 1e-7f);
    EXPECT_NEAR(flow.y, -(0.5f * c2 + 0.5f * c1) * ay, 1e-7f);
    scene->musicSwellAmp = 0.5f;
    auto swell = scene->surfaceFlow(x, d, q, t, e, w);
    // With swell on, the test only asks that the flow changes and stays finite.
    EXPECT_NE(swell.x, flow.x);
    EXPECT_TRUE(std::isfinite(swell.y));
}

} // namespace
