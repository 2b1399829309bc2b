#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

struct BudgetCase {
    int sky, water, breeze;
    bool pellets, moon;
    int wantSky, wantWater, wantBreeze, wantTotal;
};

TEST(SceneBudget, SplitsTheSlotBudgetAmongThePools) {
    const BudgetCase cases[] = {
        {26, 42, 22, true, false, 26, 42, 22, 114},   {80, 100, 60, true, false, 34, 44, 26, 128},
        {80, 100, 60, false, false, 42, 54, 32, 128}, {26, 42, 22, true, true, 24, 34, 16, 98},
        {30, 40, 20, false, true, 24, 34, 16, 74},    {80, 100, 4, false, false, 56, 70, 2, 128},
        {80, 100, 1, true, false, 45, 58, 1, 128},    {0, 0, 0, false, false, 0, 0, 0, 1},
        {-5, 10, 0, false, false, 0, 10, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sky << "/" << c.water << "/" << c.breeze << " pellets "
                                        << c.pellets << " moon " << c.moon);
        auto b = SceneSimulation::splitParticleBudget(c.sky, c.water, c.breeze, c.pellets, c.moon);
        EXPECT_EQ(b.sky, c.wantSky);
        EXPECT_EQ(b.water, c.wantWater);
        EXPECT_EQ(b.breeze, c.wantBreeze);
        EXPECT_EQ(b.pellets, c.pellets ? 24 : 0);
        int total = std::clamp(b.sky + b.water + b.breeze + b.pellets, 1, 128);
        EXPECT_EQ(total, c.wantTotal);
        EXPECT_LE(b.sky + b.water + b.breeze + b.pellets, 128);
    }
}

TEST(SceneConfigure, LaysOutPoolsFromTheCartridge) {
    auto c = pondTheme();
    c.skyCount = 80;
    c.waterCount = 100;
    c.breezeExtraCount = 60;
    auto scene = makeScene(c);
    EXPECT_EQ(scene->skyAmbientCount, 34);
    EXPECT_EQ(scene->waterAmbientCount, 44);
    EXPECT_EQ(scene->breezeExtraCount, 26);
    EXPECT_EQ(scene->ambientCount, 78);
    EXPECT_EQ(scene->pelletStartIdx, 104);
    EXPECT_EQ(scene->totalParticles, 128);
    EXPECT_EQ(scene->pelletPoolCount, 24);
    EXPECT_EQ(scene->pLakeU.size(), 128u);
    EXPECT_EQ(scene->gpuInstances.size(), 128u);
    for (int k = scene->ambientCount; k < scene->totalParticles; ++k) {
        EXPECT_EQ(scene->pLife[k], 0);
        EXPECT_EQ(scene->pLakeU[k], -10);
        EXPECT_EQ(scene->pLakeV[k], -10);
    }

    auto dry = makeScene(dryTheme());
    EXPECT_EQ(dry->pelletPoolCount, 0);
    EXPECT_EQ(dry->totalParticles, 90);

    auto empty = pondTheme();
    empty.skyCount = empty.waterCount = empty.breezeExtraCount = 0;
    empty.koiCount = 0;
    auto none = makeScene(empty);
    EXPECT_EQ(none->totalParticles, 1);
    EXPECT_EQ(none->pelletPoolCount, 1);
}

TEST(SceneConfigure, TreeMoonAndWeatherFlags) {
    struct Case {
        std::string id;
        std::string bg;
        bool tree, moon;
    } cases[] = {
        {"01-velmora#panorama", "bg_4k.jpg", true, false},   {"other#panorama", "bg_4k_ext.jpg", true, false},
        {"other#panorama", "bg_other.jpg", false, false},    {"01-velmora", "bg_4k.jpg", false, true},
        {"01-velmora#photo", "bg_4k_ext.jpg", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + c.bg);
        auto cart = pondTheme();
        cart.id = c.id;
        cart.bgImageURL = "/themes/x/" + c.bg;
        auto scene = makeScene(cart);
        EXPECT_EQ(scene->hasSwayingSakuraTree, c.tree);
        EXPECT_EQ(scene->isMoonSakuraStage, c.moon);
    }

    auto moon = pondTheme();
    moon.id = "01-velmora";
    moon.skyCount = 30;
    moon.waterCount = 40;
    moon.breezeExtraCount = 20;
    auto moonScene = makeScene(moon);
    EXPECT_EQ(moonScene->skyAmbientCount, 24);
    EXPECT_EQ(moonScene->waterAmbientCount, 34);
    EXPECT_EQ(moonScene->breezeExtraCount, 16);

    auto rainOff = pondTheme();
    rainOff.weatherDefaultEnabled = false;
    auto a = makeScene(rainOff);
    EXPECT_FALSE(a->isRaining);
    EXPECT_EQ(a->rainIntensity, 0);
    auto snow = pondTheme();
    snow.weatherType = "snow";
    auto b = makeScene(snow);
    EXPECT_FALSE(b->isRaining);
    EXPECT_EQ(b->rainIntensity, 0);
    auto rain = makeScene(pondTheme());
    EXPECT_TRUE(rain->isRaining);
    EXPECT_EQ(rain->rainIntensity, 1);
}

TEST(SceneConfigure, ReconfigureKeepsClockAndRipplesAndClearsScriptSlots) {
    auto scene = makeScene(pondTheme());
    for (int i = 0; i < 30; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
    }
    scene->addRipple(false, 0.4f, 0.3f, 1);
    scene->scriptSetCustom(2, 1, 2, 3, 4);
    scene->presetIndex = 3;
    const double clock = scene->simTimeSec;
    const auto ring = scene->rippleRing;
    scene->configure(dryTheme());
    EXPECT_EQ(scene->simTimeSec, clock);
    for (int i = 0; i < SceneSimulation::maxRipples; ++i) {
        EXPECT_EQ(scene->rippleRing[i].startSimTime, ring[i].startSimTime);
        EXPECT_EQ(scene->rippleRing[i].strength, ring[i].strength);
    }
    EXPECT_EQ(scene->customParams[2].x, 0);
    EXPECT_EQ(scene->presetIndex, 0);
    EXPECT_EQ(scene->maxKoiCapacity, 0);
    EXPECT_TRUE(scene->koiGpuInstances.empty());
}

TEST(SceneConfigure, StartValues) {
    auto preview = std::make_unique<SceneSimulation>(pondTheme(), true, true, seededEnvironment());
    EXPECT_TRUE(preview->isCoordinatedMultiStagePond);
    auto scene = makeScene(pondTheme());
    EXPECT_FALSE(scene->isCoordinatedMultiStagePond);
    EXPECT_TRUE(scene->isCalmIdle);
    EXPECT_EQ(scene->trailNodes[3].x, -10);
    EXPECT_EQ(scene->rippleRing[5].startSimTime, -100);
    EXPECT_EQ(scene->rippleRing[5].ny, 0.25f);
    EXPECT_EQ(scene->koiBiteRing[2].v, 0.22f);
    EXPECT_EQ(scene->koiGpuInstances.size(), 28u);
    EXPECT_EQ(scene->lastScreenSize.x, 1920);
}

// Records what the scene hands a script and what it calls.
struct FakeScript : SceneScript {
    SceneScriptActions actions;
    std::vector<std::string> calls;
    void invokeTick(float, double) override { calls.push_back("tick"); }
    void invokePointer(float x, float, bool, std::string_view kind) override {
        calls.push_back(std::string(kind) + "@" + std::to_string(x).substr(0, 4));
    }
};

class SceneScriptTest : public testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "scene-script-test";
    FakeScript* started = nullptr;
    int starts = 0;

    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path write(const std::string& name, const std::string& body) {
        auto p = dir / name;
        std::ofstream(p, std::ios::binary) << body;
        return p;
    }

    SceneEnvironment env() {
        auto e = seededEnvironment();
        e.makeScript = [this](const std::string& source, const std::string& manifest, SceneScriptActions a) {
            ++starts;
            EXPECT_EQ(manifest, "{\"id\":\"x\"}");
            EXPECT_FALSE(source.empty());
            auto s = std::make_unique<FakeScript>();
            s->actions = std::move(a);
            started = s.get();
            return s;
        };
        return e;
    }
};

TEST_F(SceneScriptTest, StartsOnlyReadableUtf8ScriptsWithinTheLimit) {
    struct Case {
        std::string name, body;
        bool starts;
    } cases[] = {
        {"ok.js", "function onTick(){}", true},       {"big.js", std::string(524289, 'a'), false},
        {"limit.js", std::string(524288, 'a'), true}, {"latin1.js", "var s = '\xe9';", false},
        {"overlong.js", "\xc0\xaf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        starts = 0;
        auto cart = pondTheme();
        cart.rawManifestJSON = "{\"id\":\"x\"}";
        cart.customScriptURL = write(c.name, c.body);
        auto scene = makeScene(cart, env());
        EXPECT_EQ(starts, c.starts ? 1 : 0);
        EXPECT_EQ(scene->sandbox != nullptr, c.starts);
    }
    auto missing = pondTheme();
    missing.customScriptURL = dir / "missing.js";
    starts = 0;
    auto scene = makeScene(missing, env());
    EXPECT_EQ(starts, 0);
}

// A stage's next scene is made on another thread with its script's source read there; the script
// starts when the main thread calls for it, from that source even if the file is gone by then.
TEST_F(SceneScriptTest, AScriptStartingLaterStartsFromTheSourceReadWithTheScene) {
    auto cart = pondTheme();
    cart.rawManifestJSON = "{\"id\":\"x\"}";
    cart.customScriptURL = write("later.js", "function onTick(){}");
    SceneEnvironment later = env();
    later.scriptStartsLater = true;
    std::unique_ptr<SceneSimulation> scene;
    std::thread([&] { scene = makeScene(cart, later); }).join();
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(scene->sandbox, nullptr);
    std::filesystem::remove(*cart.customScriptURL);

    scene->startScript();
    EXPECT_EQ(starts, 1);
    ASSERT_NE(scene->sandbox, nullptr);
    scene->step(1.0f / 60, 1920, 1080);
    EXPECT_EQ(started->calls.front(), "tick");
    scene->startScript(); // once
    EXPECT_EQ(starts, 1);

    // A scene without a script, or made to start it at once, has nothing left to start.
    for (bool startsLater : {false, true}) {
        starts = 0;
        SceneEnvironment environment = env();
        environment.scriptStartsLater = startsLater;
        auto none = makeScene(pondTheme(), environment);
        none->startScript();
        EXPECT_EQ(starts, 0);
    }
}

TEST_F(SceneScriptTest, ActionsReachTheSceneAndDieWithIt) {
    auto cart = pondTheme();
    cart.flipHorizontal = true;
    cart.rawManifestJSON = "{\"id\":\"x\"}";
    cart.customScriptURL = write("theme.js", "x");
    auto scene = makeScene(cart, env());
    ASSERT_NE(started, nullptr);
    SceneScriptActions actions = started->actions;

    scene->step(1.0f / 60, 1920, 1080);
    EXPECT_EQ(started->calls.front(), "tick");
    scene->handlePointer(false, "move", 0.25f, 0.5f, 1920, 1080);
    EXPECT_EQ(started->calls.back(), "move@0.75"); // mirrored on a flipped theme

    actions.setCustom(3, 1, 2, 3, 4);
    EXPECT_EQ(scene->customParams[3].w, 4);
    actions.triggerRipple(0.2f, 0.3f, 0.5f);
    bool found = false;
    for (const auto& r : scene->rippleRing) {
        found = found || (r.strength == 0.5f && std::abs(r.nx - 0.8f) < 1e-6f);
    }
    EXPECT_TRUE(found);
    EventLog log;
    log.attach(*scene);
    actions.playSound("chime", 0.1f, 0.4f, 0.7f, true);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].type, "chime");
    EXPECT_NEAR(log.events[0].nx, 0.9, 1e-6);
    EXPECT_TRUE(log.events[0].isDrag);

    scene.reset();
    actions.setCustom(1, 1, 1, 1, 1); // the scene is gone: nothing happens
    actions.playSound("chime", 0, 0, 0, false);
    SUCCEED();
}

} // namespace

namespace {

// Every float of a GPU record (they hold floats only) is finite.
template <class Record> bool allFinite(const Record& record) {
    static_assert(sizeof(Record) % sizeof(float) == 0);
    std::array<float, sizeof(Record) / sizeof(float)> floats;
    std::memcpy(floats.data(), &record, sizeof(Record));
    return std::all_of(floats.begin(), floats.end(), [](float f) { return std::isfinite(f); });
}

} // namespace

// A theme may write any number; whatever the scene derives from the cartridge stays finite.
TEST(SceneConfigure, HugeThemeNumbersKeepEveryFrameFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = 3e38f;
    for (float bad : {huge, -huge, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        ThemeCartridge c = pondTheme();
        c.horizonUv = bad;
        c.focalX = bad;
        c.texWidth = bad;
        c.texHeight = bad;
        c.celestialCenter = {bad, bad};
        c.celestialRadius = bad;
        c.mistOpacity = bad;
        c.initialSkyCoords.assign(30, {bad, bad, bad});
        c.initialWaterCoords.assign(50, {bad, bad, bad});
        auto scene = makeScene(c);
        for (int i = 0; i < 4; ++i) {
            addFish(*scene, 0.2f + 0.15f * static_cast<float>(i), 0.2f);
        }
        scene->spawnFoodPellets(12, 0.5f, 0.2f, 1920, 1080);
        SCOPED_TRACE(bad);
        for (int frame = 0; frame < 600; ++frame) {
            if (frame % 50 == 0) {
                scene->handlePointer(true, "down", 0.5f, 0.3f, 1920, 1080);
                scene->handlePointer(true, "up", 0.5f, 0.3f, 1920, 1080);
            }
            const SceneFrameUniforms u = scene->step(1.0f / 60, 1920, 1080);
            ASSERT_TRUE(allFinite(u.bg) && allFinite(u.particles)) << "frame " << frame;
            for (const ParticleInstanceGPU& p : scene->gpuInstances) {
                ASSERT_TRUE(allFinite(p)) << "frame " << frame;
            }
            for (const KoiInstanceGPU& k : scene->koiGpuInstances) {
                ASSERT_TRUE(allFinite(k)) << "frame " << frame;
            }
        }
    }
}
