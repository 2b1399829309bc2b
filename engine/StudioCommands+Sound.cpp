#include "engine/EngineSettings.h"
#include "engine/StudioCommands.h"
#include "shared/audio/MixerUpdateOutcome.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The mixer: one value or switch per command, the channel tests and the wind.

namespace studio_commands {

namespace {

// A value from a command is held within its slider's range before it reaches the sound or the profile.
double clampedToSlider(std::string_view key, double value) {
    const std::optional<MixerRange> range = mixerSliderRange(key);
    return range && std::isfinite(value) ? std::clamp(value, range->minimum, range->maximum) : value;
}

} // namespace

void updateMixerValue(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::string& key = *command.key;
    const bool transient = command.isTransientDrag == std::optional<bool>(true);
    EngineState& f = engine.state();
    const bool allowed = engine.isSoundAllowed();
    const NimbrelCoordinatorLogic::MixerUpdateOutcome outcome = NimbrelCoordinatorLogic::applyMixerSetting(
        key, clampedToSlider(key, *command.doubleValue), transient, f.mixerConfig, allowed, f.melodyEnabled);
    f.mixerConfig = outcome.updatedMixer;
    if (key == "petalSizeScale") {
        const float scale = kPetalSizeScaleSceneRange.limitFloat(f.mixerConfig.petalSizeScale);
        for (StudioStage* stage : engine.studioStages()) {
            stage->simulation().petalSizeScale = scale;
        }
    } else if (key == "rainRippleStrength") {
        const float strength = kRainRippleStrengthSceneRange.limitFloat(f.mixerConfig.rainRippleStrength);
        for (StudioStage* stage : engine.studioStages()) {
            stage->simulation().rainRippleStrength = strength;
        }
    }
    engine.updateSynth(f.mixerConfig, allowed, f.rainEnabled);
    engine.musicApplyMasterState(allowed, f.mixerConfig.masterVolume, f.mixerConfig.melodyVolume,
                                 f.mixerConfig.melodyPitch);
    if (outcome.shouldPersistUserDefaultsMasterVolume) {
        store(engine, EngineSettings::globalMasterVolume);
    }
    if (outcome.shouldSaveThemeProfile) {
        engine.saveActiveThemeProfile();
    }
    if (outcome.previewEffect == std::optional<std::string>("rain")) {
        engine.previewRainSound();
    } else if (outcome.previewEffect == std::optional<std::string>("melody")) {
        LakeAudioSynth::MelodyStepRequest step;
        step.note = "F#4";
        step.bass = "D2";
        step.arpSpread = 0.045;
        step.velocity = 0.8;
        step.force = true;
        engine.playMelodyStep(step);
    }
}

void updateMixerBool(EngineFacade& engine, const StudioIPCCommand& command) {
    if (bool* field = engine.state().mixerConfig.switchNamed(*command.key)) {
        *field = *command.boolValue;
    }
    engine.saveActiveThemeProfile();
    engine.syncAudioEngine();
}

void testSoundChannel(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::string& channel = *command.stringValue;
    switchSoundOnIfOff(engine);
    const std::string effect = channel == "melody" ? "water" : channel;
    for (StudioStage* stage : engine.studioStages()) {
        const SceneFloat2 size = stage->viewSize();
        stage->simulation().triggerEffect(effect, std::max(size.x, 1.0f), std::max(size.y, 1.0f));
    }
    if (channel == "water") {
        if (engine.state().activeThemeId == "04-pixel-campfire-cabin") {
            engine.triggerSnowShake(true, 0.52, 0.95);
        } else {
            engine.playWaterDrop(false, true, 0.46, 0.45);
            engine.triggerWaveDrivenMelodyStep(true, 0.46, 0.82, 0.15);
        }
    } else if (channel == "moon") {
        engine.playCelestialChime(true);
        engine.triggerWaveDrivenMelodyStep(false, 0.5, 0.85, 0.15);
    } else if (channel == "rain") {
        engine.previewRainSound();
    } else if (channel == "wind") {
        engine.playWindChime(true);
    } else if (channel == "melody") {
        LakeAudioSynth::MelodyStepRequest step;
        step.note = "E5";
        step.arpSpread = 0.045;
        step.velocity = 0.85;
        step.force = true;
        engine.playMelodyStep(step);
    }
}

void triggerWind(EngineFacade& engine, const StudioIPCCommand&) {
    for (StudioStage* stage : engine.studioStages()) {
        stage->simulation().triggerWindGust();
    }
    if (engine.isSoundAllowed()) {
        engine.playWindChime(false);
    }
}

} // namespace studio_commands
