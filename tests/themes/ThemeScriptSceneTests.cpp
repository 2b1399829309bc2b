/*
 * Runs a real script file inside a scene and checks both directions of traffic. A step calls the
 * script's tick handler, whose four values must land in the scene's custom parameters. A pointer
 * press calls its pointer handler, which plays a sound at the position it was given, and the event
 * log catches that sound for the position check.
 */
#include "shared/themes/ThemeScriptSandbox.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// A theme's script started by its scene through the sandbox's factory, on a flipped theme: the scene
// hands the script mirrored positions and mirrors the script's positions back.
TEST(ThemeScriptScene, AScriptDrivesItsScene) {
    const auto folder = std::filesystem::path(std::getenv("TMPDIR")) / "script-scene";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the scene is made.
    std::ofstream(folder / "theme.js") << R"JS(
        function onTick(dt, t) { Nimbrel.setCustom(3, t, 0, 1, 2); }
        function onPointer(x, y, down, kind) {
            if (kind === 'down') Nimbrel.playSound('script_ping', x, y, 0.5, down);
        })JS";

    ThemeCartridge cartridge = scenetest::pondTheme();
    cartridge.flipHorizontal = true;
    cartridge.rawManifestJSON = R"({"id":"fixture-pond"})";
    cartridge.customScriptURL = folder / "theme.js";
    SceneEnvironment environment = scenetest::seededEnvironment();
    ThemeScriptSandbox::Options options;
    options.startBudget = std::chrono::seconds(60);
    options.callBudget = std::chrono::seconds(60);
    // The factory has to be in the environment before makeScene, which yields the scene with its
    // sandbox already set.
    environment.makeScript = ThemeScriptSandbox::sceneScriptFactory(options);
    auto scene = scenetest::makeScene(cartridge, environment);
    ASSERT_NE(scene->sandbox, nullptr);
    scenetest::EventLog log;
    log.attach(*scene);

    scene->step(1.0f / 60, 1920, 1080);
    EXPECT_FLOAT_EQ(scene->customParams[3].x, static_cast<float>(scene->simTimeSec));
    EXPECT_EQ(scene->customParams[3].z, 1);
    EXPECT_EQ(scene->customParams[3].w, 2);

    scene->handlePointer(true, "down", 0.25f, 0.5f, 1920, 1080);
    ASSERT_EQ(log.count("script_ping"), 1);
    for (const auto& event : log.events) {
        if (event.type == "script_ping") {
            // The press at 0.25 reaches the script as 0.75 and its sound comes back as 1 - 0.75 =
            // 0.25; y stays 0.5 throughout.
            EXPECT_NEAR(event.nx, 0.25, 1e-6);
            EXPECT_NEAR(event.ny, 0.5, 1e-6);
            EXPECT_TRUE(event.isDrag);
        }
    }
}
