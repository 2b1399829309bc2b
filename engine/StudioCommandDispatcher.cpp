#include "engine/StudioCommandDispatcher.h"

#include "engine/EngineSettings.h"
#include "engine/StudioCommands.h"

#include <array>
#include <utility>

namespace studio_commands {

namespace {

struct Action {
    std::string_view name;
    Handler handler;
};

// The actions in the order their names are compared; "selectTrack" and "selectMusicTrack" share one
// handler.
constexpr std::array<Action, 71> kActions{{
    {"openStudio", openStudio},
    {"requestState", requestState},
    {"selectTheme", selectTheme},
    {"reloadAndActivateTheme", reloadAndActivateTheme},
    {"selectPreset", selectPreset},
    {"updateBool", updateBool},
    {"updateMixerValue", updateMixerValue},
    {"updateMixerBool", updateMixerBool},
    {"testSoundChannel", testSoundChannel},
    {"triggerWind", triggerWind},
    {"selectSong", selectSong},
    {"selectTrack", selectTrack},
    {"selectMusicTrack", selectTrack},
    {"toggleMusicPause", toggleMusicPause},
    {"setMusicPaused", setMusicPaused},
    {"nextTrack", nextTrack},
    {"prevTrack", prevTrack},
    {"addMusicFiles", addMusicFiles},
    {"removeMusicTrack", removeMusicTrack},
    {"setRepeatMode", setRepeatMode},
    {"setSoundFont", setSoundFont},
    {"setMusicReactiveRipples", setMusicReactiveRipples},
    {"setWaveDrivesMusic", setWaveDrivesMusic},
    {"setAudioResynthEnabled", setAudioResynthEnabled},
    {"seekMusic", seekMusic},
    {"refreshMusicProgress", refreshMusicProgress},
    {"looperSetRecording", looperSetRecording},
    {"looperSetPlaying", looperSetPlaying},
    {"looperSetQuantize", looperSetQuantize},
    {"looperLoadPreset", looperLoadPreset},
    {"looperUndo", looperUndo},
    {"looperClear", looperClear},
    {"resetDefaults", resetDefaults},
    {"startSaverNow", startSaverNow},
    {"setSaverSeconds", setSaverSeconds},
    {"setSaverDisplay", setSaverDisplay},
    {"setExitOnClick", setExitOnClick},
    {"setSleepPolicy", setSleepPolicy},
    {"setQuality", setQuality},
    {"setLaunchAtLogin", setLaunchAtLogin},
    {"setBatterySaverPolicy", setBatterySaverPolicy},
    {"startFocusTimer", startFocusTimer},
    {"openPhotoPanelForDisplay", openPhotoPanelForDisplay},
    {"openMusicPanel", openMusicPanel},
    {"openSoundFontPanel", openSoundFontPanel},
    {"importExternalDroppedPhoto", importExternalDroppedPhoto},
    {"importExternalDroppedAudio", importExternalDroppedAudio},
    {"importExternalDroppedSoundFont", importExternalDroppedSoundFont},
    {"checkForUpdates", checkForUpdates},
    {"setAutomaticUpdateChecks", setAutomaticUpdateChecks},
    {"setCrashReportingEnabled", setCrashReportingEnabled},
    {"openLogsFolder", openLogsFolder},
    {"refreshPondState", requestState},
    {"pondFeed", pondFeed},
    {"pondAdopt", pondAdopt},
    {"pondSell", pondSell},
    {"pondToggleLock", pondToggleLock},
    {"pondRename", pondRename},
    {"pondSummon", pondSummon},
    {"pondReset", pondReset},
    {"setAppLanguage", setAppLanguage},
    {"setDisplayBackdropMode", setDisplayBackdropMode},
    {"swapDisplays", swapDisplays},
    {"setDisplayFlipHorizontal", setDisplayFlipHorizontal},
    {"setDisplayCustomPhoto", setDisplayCustomPhoto},
    {"setDisplayPhotoPond", setDisplayPhotoPond},
    {"setDisplayPhotoParticles", setDisplayPhotoParticles},
    {"setDisplayPhotoHorizon", setDisplayPhotoHorizon},
    {"setDisplayPhotoFocalX", setDisplayPhotoFocalX},
    {"applyCustomPhotoToAllDisplays", applyCustomPhotoToAllDisplays},
    {"quitEngine", quitEngine},
}};

} // namespace

void openStudio(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.openStudio(command.key == std::optional<std::string>("pond"));
}

void requestState(EngineFacade& engine, const StudioIPCCommand&) {
    publish(engine);
}

void quitEngine(EngineFacade& engine, const StudioIPCCommand&) {
    engine.quitEngine();
}

void switchSoundOnIfOff(EngineFacade& engine) {
    bool& soundEnabled = engine.fields().soundEnabled;
    if (soundEnabled) {
        return;
    }
    soundEnabled = true;
    defaults().set(EngineSettings::soundEnabled.name, true);
    engine.syncAudioEngine();
}

} // namespace studio_commands

void dispatchStudioCommand(EngineFacade& engine, const StudioIPCCommand& command) {
    for (const auto& action : studio_commands::kActions) {
        if (action.name == command.action) {
            action.handler(engine, command);
            return;
        }
    }
}

std::vector<std::string_view> studioCommandActions() {
    std::vector<std::string_view> names;
    for (const auto& action : studio_commands::kActions) {
        names.push_back(action.name);
    }
    return names;
}
