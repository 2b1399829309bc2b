#include "engine/EngineSettings.h"
#include "engine/StudioCommands.h"
#include "shared/link/StudioSwitch.h"

#include <algorithm>

// Theme choice, colour preset, the scene switches and the theme's default settings.

namespace studio_commands {

namespace {

void forEachScene(EngineFacade& engine, auto apply) {
    for (StudioStage* stage : engine.studioStages()) {
        apply(stage->simulation());
    }
}

StudioSwitchPositions switchPositions(const EngineState& f) {
    return {f.soundEnabled, f.soundOnlyInSaver, f.melodyEnabled,
            f.rainEnabled,  f.petalsEnabled,    f.desktopClockEnabled};
}

// Takes every switch's new position; the sound switch is stored when the move changed it.
void takePositions(EngineFacade& engine, const StudioSwitchPositions& positions) {
    EngineState& f = engine.state();
    const bool soundChanged = f.soundEnabled != positions.soundEnabled;
    f.soundEnabled = positions.soundEnabled;
    f.soundOnlyInSaver = positions.soundOnlyInSaver;
    f.melodyEnabled = positions.melodyEnabled;
    f.rainEnabled = positions.rainEnabled;
    f.petalsEnabled = positions.petalsEnabled;
    f.desktopClockEnabled = positions.desktopClockEnabled;
    if (soundChanged) {
        store(engine, EngineSettings::soundEnabled);
    }
}

} // namespace

void selectTheme(EngineFacade& engine, const StudioIPCCommand& command) {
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
    const std::optional<UpdateBoolArguments> move = updateBoolArguments(command);
    if (!move) {
        return;
    }
    EngineState& f = engine.state();
    takePositions(engine, switched(switchPositions(f), *move));
    const bool v = move->on;
    switch (move->toggle) {
    case StudioSwitch::masterSound:
        engine.syncAudioEngine();
        break;
    case StudioSwitch::soundOnlyInSaver:
        store(engine, EngineSettings::soundOnlyInSaver);
        engine.syncAudioEngine();
        break;
    case StudioSwitch::melody:
        f.builtinMelodyPaused = false;
        if (v && engine.musicIsPausedManually()) {
            engine.musicResume();
        }
        engine.saveActiveThemeProfile();
        engine.syncAudioEngine();
        break;
    case StudioSwitch::rain:
        engine.saveActiveThemeProfile();
        forEachScene(engine, [&](SceneSimulation& scene) { scene.isRaining = v; });
        engine.syncAudioEngine();
        break;
    case StudioSwitch::petals:
        engine.saveActiveThemeProfile();
        forEachScene(engine, [&](SceneSimulation& scene) { scene.particlesVisible = v; });
        publish(engine);
        break;
    case StudioSwitch::desktopClock:
        engine.saveActiveThemeProfile();
        for (StudioStage* stage : engine.studioStages()) {
            stage->setDesktopClockShown(v);
        }
        publish(engine);
        break;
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
