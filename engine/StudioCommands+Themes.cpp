#include "engine/EngineSettings.h"
#include "engine/StudioCommands.h"

#include <algorithm>

// Theme choice, colour preset, the scene switches and the theme's default settings.

namespace studio_commands {

namespace {

void forEachScene(EngineFacade& engine, auto apply) {
    for (StudioStage* stage : engine.studioStages()) {
        apply(stage->simulation());
    }
}

void setMelodyEnabled(EngineFacade& engine, bool enabled) {
    EngineState& f = engine.state();
    f.melodyEnabled = enabled;
    f.builtinMelodyPaused = false;
    if (enabled && engine.musicIsPausedManually()) {
        engine.musicResume();
    }
    engine.saveActiveThemeProfile();
    if (enabled && !f.soundEnabled) {
        f.soundEnabled = true;
        store(engine, EngineSettings::soundEnabled);
    }
    engine.syncAudioEngine();
}

} // namespace

void selectTheme(EngineFacade& engine, const StudioIPCCommand& command) {
    if (!command.stringValue) {
        return;
    }
    engine.activateTheme(*command.stringValue);
}

void reloadAndActivateTheme(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.reloadThemes();
    engine.rebuildThemeLibraryMenu();
    if (command.stringValue) {
        engine.activateTheme(*command.stringValue);
    } else {
        publish(engine);
    }
}

void selectPreset(EngineFacade& engine, const StudioIPCCommand& command) {
    if (!command.intValue) {
        return;
    }
    // Held below the active theme's number of presets; a negative index is kept as sent.
    const std::optional<ThemeCartridge> active = engine.activeThemeCartridge();
    const std::int64_t presetCount =
        std::max<std::int64_t>(1, active ? static_cast<std::int64_t>(active->presets.size()) : 1);
    const std::int64_t index = std::min(*command.intValue, presetCount - 1);
    engine.state().currentPresetIdx = index;
    engine.saveActiveThemeProfile();
    forEachScene(engine, [&](SceneSimulation& scene) {
        scene.presetIndex = static_cast<int>(std::max<std::int64_t>(0, index));
    });
    publish(engine);
}

void updateBool(EngineFacade& engine, const StudioIPCCommand& command) {
    if (!command.key || !command.boolValue) {
        return;
    }
    const std::string& key = *command.key;
    const bool v = *command.boolValue;
    EngineState& f = engine.state();
    if (key == "toggleMasterSound") {
        // The switch's new value, as the studio sends it.
        f.soundEnabled = v;
        store(engine, EngineSettings::soundEnabled);
        engine.syncAudioEngine();
    } else if (key == "soundOnlyInSaver") {
        f.soundOnlyInSaver = v;
        store(engine, EngineSettings::soundOnlyInSaver);
        engine.syncAudioEngine();
    } else if (key == "melodyEnabled") {
        setMelodyEnabled(engine, v);
    } else if (key == "rainEnabled") {
        f.rainEnabled = v;
        engine.saveActiveThemeProfile();
        forEachScene(engine, [&](SceneSimulation& scene) { scene.isRaining = v; });
        engine.syncAudioEngine();
    } else if (key == "petalsEnabled") {
        f.petalsEnabled = v;
        engine.saveActiveThemeProfile();
        forEachScene(engine, [&](SceneSimulation& scene) { scene.particlesVisible = v; });
        publish(engine);
    } else if (key == "desktopClockEnabled") {
        f.desktopClockEnabled = v;
        engine.saveActiveThemeProfile();
        for (StudioStage* stage : engine.studioStages()) {
            stage->setDesktopClockShown(v);
        }
        publish(engine);
    }
}

void resetDefaults(EngineFacade& engine, const StudioIPCCommand&) {
    engine.looperClear();
    EngineState& f = engine.state();
    const ThemeSavedProfile profile = engine.defaultThemeProfile(f.activeThemeId);
    f.currentPresetIdx = profile.presetIdx;
    f.rainEnabled = profile.rainEnabled;
    f.petalsEnabled = profile.petalsEnabled;
    f.desktopClockEnabled = profile.desktopClockEnabled;
    f.melodyEnabled = profile.melodyEnabled;
    f.currentSongIdx = profile.currentSongIdx;
    f.builtinMelodyPaused = false;
    f.currentTrackId = "builtin:0";
    store(engine, EngineSettings::currentTrackId);
    f.mixerConfig = profile.mixer;
    f.mixerConfig.masterVolume = 1.0;
    store(engine, EngineSettings::globalMasterVolume);
    engine.saveActiveThemeProfile();
    engine.reapplySettingsToStages();
    engine.syncAudioEngine();
}

} // namespace studio_commands
