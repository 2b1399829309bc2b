#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shared/scene/SceneSimulation.h"

namespace scenetest {

// A pond theme: water, koi, moon, rain, the default pools.
inline ThemeCartridge pondTheme() {
    ThemeCartridge c;
    c.id = "fixture-pond";
    c.pondSaveId = c.id;
    c.bgImageURL = "/themes/fixture-pond/bg_4k.jpg";
    c.texWidth = 3840;
    c.texHeight = 2160;
    c.focalX = 0.5f;
    c.horizonUv = 0.45f;
    c.koiCount = 4;
    c.paletteRGB = {{1, 0.9f, 0.95f}, {0.8f, 0.7f, 1}};
    return c;
}

// A theme without water: no pellets, no koi.
inline ThemeCartridge dryTheme() {
    ThemeCartridge c = pondTheme();
    c.id = "fixture-dry";
    c.waterEnabled = false;
    c.koiCount = 0;
    return c;
}

inline SceneEnvironment seededEnvironment(std::uint64_t seed = 7) {
    SceneEnvironment env;
    env.random = std::make_shared<SeededSceneRandomSource>(seed);
    env.uptimeSeconds = [] { return 1000.0; };
    return env;
}

// Empties the school the pond set-up made, so that a test places its own fish.
inline void clearSchool(SceneSimulation& scene) {
    scene.koiSchool.clear();
    scene.koiCount = 0;
    scene.koiSortOrder.clear();
}

// A scene whose school starts empty (the pond file's fish are taken out).
inline std::unique_ptr<SceneSimulation> makeScene(const ThemeCartridge& c,
                                                  SceneEnvironment env = seededEnvironment()) {
    auto scene = std::make_unique<SceneSimulation>(c, false, false, std::move(env));
    clearSchool(*scene);
    return scene;
}

// Puts fish into the school the way the pond set-up would.
inline void addFish(SceneSimulation& scene, float u, float v) {
    KoiState fish;
    fish.id = "fish-" + std::to_string(scene.koiSchool.size());
    fish.u = u;
    fish.v = v;
    fish.goalU = u;
    fish.goalV = v;
    fish.eatCooldown = 5;
    scene.koiSchool.push_back(fish);
    scene.koiCount = static_cast<int>(scene.koiSchool.size());
    scene.koiSortOrder.push_back(scene.koiCount - 1);
}

// Collects the audio events a scene raises.
struct EventLog {
    std::vector<SceneSimulation::AudioEvent> events;
    void attach(SceneSimulation& scene) {
        scene.onAudioEvent = [this](const SceneSimulation::AudioEvent& e) { events.push_back(e); };
    }
    int count(const std::string& type) const {
        int n = 0;
        for (const auto& e : events) {
            n += e.type == type ? 1 : 0;
        }
        return n;
    }
};

inline int liveRipples(const SceneSimulation& scene, double window = 5.2) {
    int n = 0;
    for (const auto& r : scene.rippleRing) {
        double age = scene.simTimeSec - r.startSimTime;
        n += (age >= 0 && age < window && r.strength > 0.01f) ? 1 : 0;
    }
    return n;
}

} // namespace scenetest
