// One frame step at full load (128 particle slots, 16 live ripples, a pointer trail and music
// reaction) with one koi and with a full pond of 28 koi, beside the step of an empty scene.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "shared/scene/SceneSimulation.h"

namespace {

ThemeCartridge benchTheme(bool full) {
    ThemeCartridge c;
    c.id = full ? "bench-full" : "bench-empty";
    c.pondSaveId = c.id;
    c.bgImageURL = "/bench/bg_4k.jpg";
    c.texWidth = 3840;
    c.texHeight = 2160;
    c.horizonUv = 0.45f;
    c.paletteRGB = {{1, 0.9f, 0.95f}, {0.8f, 0.7f, 1}};
    c.koiCount = full ? 4 : 0;
    c.waterEnabled = full;
    c.skyCount = full ? 80 : 0;
    c.waterCount = full ? 100 : 0;
    c.breezeExtraCount = full ? 60 : 0;
    c.weatherType = full ? "rain" : "none";
    c.celestialEnabled = full;
    return c;
}

std::unique_ptr<SceneSimulation> makeScene(bool full) {
    SceneEnvironment env;
    env.random = std::make_shared<SeededSceneRandomSource>(11);
    env.uptimeSeconds = [] { return 0.0; };
    // Read-only previews: the benchmark never writes a pond file.
    return std::make_unique<SceneSimulation>(benchTheme(full), true, false, std::move(env));
}

// Drives the full load around the scene's school.
template <typename Setup> void runFullLoad(benchmark::State& state, Setup setup) {
    auto scene = makeScene(true);
    setup(*scene);

    long frame = 0;
    scene->musicSpectrumProvider = [&frame] {
        MusicRealtimeSpectrumSample s;
        s.low = {0.6f, 0.4f, 0.3f, 0.2f};
        s.high = {0.3f, 0.2f, 0.4f, 0.1f};
        s.energy = 0.6f;
        s.kick = frame % 30 == 0;
        s.onsetNx = 0.4f;
        s.onsetNy = 0.2f;
        s.onsetStrength = 0.85f;
        return s;
    };
    scene->wavePulseModeEnabled = true;
    scene->spawnFoodPellets(24, 0.5f, 0.2f, 2560, 1440);
    for (auto _ : state) {
        const float a = static_cast<float>(frame) * 0.05f;
        scene->handlePointer(true, "move", 0.5f + 0.3f * std::sin(a), 0.3f + 0.1f * std::cos(a), 2560, 1440);
        // Keep all 16 ripple slots live and every breeze slot in the air.
        scene->addRipple(false, 0.5f + 0.4f * std::sin(3 * a), 0.2f, 1.0f);
        if (frame % 120 == 0) {
            scene->spawnBreezeBurst(64, 0.3f, 0.8f, 0.4f, 0.1f, 0.3f);
            scene->spawnFoodPellets(24, 0.5f, 0.2f, 2560, 1440);
        }
        auto u = scene->step(1.0f / 60, 2560, 1440);
        benchmark::DoNotOptimize(u);
        ++frame;
    }
    state.counters["ripples"] = static_cast<double>(scene->activeRipplesScratch.size());
    state.counters["slots"] = scene->totalParticles;
    state.counters["koi"] = scene->koiCount;
}

void BM_SceneStepFullLoad(benchmark::State& state) {
    runFullLoad(state, [](SceneSimulation& scene) {
        KoiState fish;
        fish.id = "bench";
        fish.u = 0.5f;
        fish.v = 0.2f;
        scene.koiSchool.assign(1, fish);
        scene.koiCount = 1;
        scene.koiSortOrder.assign(1, 0);
    });
}
BENCHMARK(BM_SceneStepFullLoad)->Unit(benchmark::kMicrosecond);

// 28 koi of every species and size, feeding on the pellets and petals.
void BM_SceneStepFullPond(benchmark::State& state) {
    runFullLoad(state, [](SceneSimulation& scene) {
        std::vector<KoiSavedFish> fishes;
        for (int i = 0; i < 28; ++i) {
            KoiSavedFish f;
            f.id = "bench_koi_" + std::to_string(i);
            f.signedVariant = static_cast<float>(i % 7 + 1) * (i % 2 == 0 ? 1.0f : -1.0f);
            f.sizeScale = 0.3f + 0.065f * static_cast<float>(i);
            f.geneticMax = 2.15f;
            f.bornAt = 1.7e9;
            fishes.push_back(f);
        }
        scene.applySharedPond(fishes, 120, 0, 0, 28);
    });
}
BENCHMARK(BM_SceneStepFullPond)->Unit(benchmark::kMicrosecond);

void BM_SceneStepEmpty(benchmark::State& state) {
    auto scene = makeScene(false);
    for (auto _ : state) {
        auto u = scene->step(1.0f / 60, 2560, 1440);
        benchmark::DoNotOptimize(u);
    }
    state.counters["slots"] = scene->totalParticles;
}
BENCHMARK(BM_SceneStepEmpty)->Unit(benchmark::kMicrosecond);

} // namespace
