#pragma once

#include "EngineShellTestSupport.h"
#include "engine/SoundDirector.h"
#include "shared/audio/AudioOutputOffline.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/scene/SharedPond.h"
#include "tests/scene/SceneTestSupport.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace sound_test {

// A stage as the engine's sound code sees it: a real scene, no window.
class SceneOnlyStage final : public PondStage {
public:
    explicit SceneOnlyStage(int index)
        : index_(index),
          scene_(scenetest::makeScene(scenetest::pondTheme(), scenetest::seededEnvironment())) {}
    SceneSimulation& simulation() override { return *scene_; }
    int screenIndex() const override { return index_; }
    double screenCenterX() const override { return 960.0 + 1920.0 * index_; }
    bool isPictureHidden() const override { return hidden; }
    SceneFloat2 viewSize() const override { return {1920, 1080}; }
    // Whether a music note reached the scene.
    bool stirred() const { return scene_->musicSwellTarget > 0; }

    bool hidden = false;

private:
    int index_;
    std::unique_ptr<SceneSimulation> scene_;
};

// An engine delegate with sound allowed, on a device that plays nothing by itself, and stages that
// are scenes only.
class SoundDelegate : public AppDelegate {
public:
    struct WithTray {};

    // `resources`: the program's resources folder (its recordings), none: no folder.
    explicit SoundDelegate(std::shared_ptr<AudioOutputBackend> backend = nullptr,
                           std::optional<std::filesystem::path> resources = std::nullopt)
        : SoundDelegate(withBackend(std::move(backend), std::move(resources))) {}
    // With the program's tray frontend, which shows nothing without a widgets application: the status
    // menu's opening and closing reach the delegate as the frontend tells them.
    explicit SoundDelegate(WithTray)
        : SoundDelegate(engine_test::withTray(withBackend(nullptr, std::nullopt))) {}
    std::vector<PondStage*> pondStages() const override {
        std::vector<PondStage*> out;
        for (const auto& stage : fakeStages) {
            out.push_back(stage.get());
        }
        return out;
    }
    std::vector<std::unique_ptr<SceneOnlyStage>> fakeStages;

private:
    explicit SoundDelegate(EngineEnvironment environment) : AppDelegate(std::move(environment)) {
        state().soundEnabled = true;
        startSoundAtLaunch();
        syncAudioEngine();
    }

    static EngineEnvironment withBackend(std::shared_ptr<AudioOutputBackend> backend,
                                         std::optional<std::filesystem::path> resources) {
        EngineEnvironment environment = engine_test::environmentWith({engine_test::screen("Left", 1)});
        environment.audioBackend = std::move(backend);
        environment.resourcesFolder = std::move(resources);
        return environment;
    }
};

// Peak level of what the synthesizer's voices play in the next `seconds`.
inline double voicesPeak(LakeAudioSynth& synth, double seconds = 0.3) {
    double peak = 0;
    std::vector<float> left(512), right(512);
    for (int done = 0; done < static_cast<int>(seconds * 48000); done += 512) {
        bool silent = false;
        synth.renderVoices(silent, 512, left.data(), right.data());
        for (int i = 0; i < 512; ++i) {
            peak = std::max(
                {peak, std::abs(static_cast<double>(left[i])), std::abs(static_cast<double>(right[i]))});
        }
    }
    return peak;
}

using shell_test::pumpUntil;

// Puts the built-in melody somewhere else: `change` edits where it is.
template <typename Change> void moveMelody(SoundDirector& sound, Change change) {
    SoundDirector::MelodyPosition position = sound.melodyPosition();
    change(position);
    sound.setMelodyPosition(std::move(position));
}

// A song of two phrases of three note steps and a closing rest, for the melody and tap tests.
inline AppDelegate::BuiltinAmbientSong testSong(double interval = 0.94) {
    auto note = [](const char* name, const char* bass, double beats) {
        AppDelegate::MelodyStep step;
        step.note = name;
        if (bass) {
            step.bass = bass;
        }
        step.durBeats = beats;
        step.vel = 0.7;
        step.nx = 0.5;
        step.ny = 0.3;
        step.arpSpread = 0.048;
        return step;
    };
    AppDelegate::MelodyStep rest;
    rest.vel = 0;
    rest.durBeats = 1.6;
    AppDelegate::BuiltinAmbientSong song;
    song.interval = interval;
    song.phrases = {{note("B3", "E3", 1.0), note("E4", nullptr, 1.0), note("F#4", nullptr, 1.0), rest},
                    {note("G#4", "C#3", 1.15), note("E4", nullptr, 0.95), rest}};
    return song;
}

inline MusicTrackItem builtinTrack(int index) {
    MusicTrackItem item;
    item.id = "builtin:" + std::to_string(index);
    item.title = "Song";
    item.kind = MusicTrackKind::builtinSynth;
    return item;
}

} // namespace sound_test
