#pragma once

#include "engine/EngineFacade.h"
#include "engine/EngineSettingFields.h"
#include "engine/StudioCommandDispatcher.h"
#include "platform/UserDefaults.h"
#include "shared/link/StudioIPCCommand.h"

#include <string>
#include <string_view>

// The handlers of the studio's commands, one per action, by family (StudioCommands+<Family>.cpp).
// Each runs only with the fields its action's row declares (the dispatcher drops a command without
// them), and returns before changing anything when a value is unusable.
namespace studio_commands {

// Frame.
void openStudio(EngineFacade&, const StudioIPCCommand&);
void openFiles(EngineFacade&, const StudioIPCCommand&);
void requestState(EngineFacade&, const StudioIPCCommand&);
void quitEngine(EngineFacade&, const StudioIPCCommand&);

// Theme, preset and scene switches.
void selectTheme(EngineFacade&, const StudioIPCCommand&);
void reloadAndActivateTheme(EngineFacade&, const StudioIPCCommand&);
void selectPreset(EngineFacade&, const StudioIPCCommand&);
void updateBool(EngineFacade&, const StudioIPCCommand&);
void resetDefaults(EngineFacade&, const StudioIPCCommand&);

// Sound and mixer.
void updateMixerValue(EngineFacade&, const StudioIPCCommand&);
void updateMixerBool(EngineFacade&, const StudioIPCCommand&);
void testSoundChannel(EngineFacade&, const StudioIPCCommand&);
void triggerWind(EngineFacade&, const StudioIPCCommand&);

// Music and looper.
void selectSong(EngineFacade&, const StudioIPCCommand&);
void selectTrack(EngineFacade&, const StudioIPCCommand&);
void toggleMusicPause(EngineFacade&, const StudioIPCCommand&);
void setMusicPaused(EngineFacade&, const StudioIPCCommand&);
void nextTrack(EngineFacade&, const StudioIPCCommand&);
void prevTrack(EngineFacade&, const StudioIPCCommand&);
void addMusicFiles(EngineFacade&, const StudioIPCCommand&);
void removeMusicTrack(EngineFacade&, const StudioIPCCommand&);
void setRepeatMode(EngineFacade&, const StudioIPCCommand&);
void setSoundFont(EngineFacade&, const StudioIPCCommand&);
void setMusicReactiveRipples(EngineFacade&, const StudioIPCCommand&);
void setWaveDrivesMusic(EngineFacade&, const StudioIPCCommand&);
void setAudioResynthEnabled(EngineFacade&, const StudioIPCCommand&);
void seekMusic(EngineFacade&, const StudioIPCCommand&);
void refreshMusicProgress(EngineFacade&, const StudioIPCCommand&);
void looperSetRecording(EngineFacade&, const StudioIPCCommand&);
void looperSetPlaying(EngineFacade&, const StudioIPCCommand&);
void looperSetQuantize(EngineFacade&, const StudioIPCCommand&);
void looperLoadPreset(EngineFacade&, const StudioIPCCommand&);
void looperUndo(EngineFacade&, const StudioIPCCommand&);
void looperClear(EngineFacade&, const StudioIPCCommand&);

// Screen saver, power and general settings.
void startSaverNow(EngineFacade&, const StudioIPCCommand&);
void setSaverSeconds(EngineFacade&, const StudioIPCCommand&);
void setSaverDisplay(EngineFacade&, const StudioIPCCommand&);
void setExitOnClick(EngineFacade&, const StudioIPCCommand&);
void setSleepPolicy(EngineFacade&, const StudioIPCCommand&);
void setQuality(EngineFacade&, const StudioIPCCommand&);
void setLaunchAtLogin(EngineFacade&, const StudioIPCCommand&);
void setGnomeShellExtension(EngineFacade&, const StudioIPCCommand&);
void setBatterySaverPolicy(EngineFacade&, const StudioIPCCommand&);
void startFocusTimer(EngineFacade&, const StudioIPCCommand&);
void checkForUpdates(EngineFacade&, const StudioIPCCommand&);
void setAutomaticUpdateChecks(EngineFacade&, const StudioIPCCommand&);
void setCrashReportingEnabled(EngineFacade&, const StudioIPCCommand&);
void openLogsFolder(EngineFacade&, const StudioIPCCommand&);
void setAppLanguage(EngineFacade&, const StudioIPCCommand&);

// Open panels and dropped files.
void openPhotoPanelForDisplay(EngineFacade&, const StudioIPCCommand&);
void openMusicPanel(EngineFacade&, const StudioIPCCommand&);
void openSoundFontPanel(EngineFacade&, const StudioIPCCommand&);
void importExternalDroppedPhoto(EngineFacade&, const StudioIPCCommand&);
void importExternalDroppedAudio(EngineFacade&, const StudioIPCCommand&);
void importExternalDroppedSoundFont(EngineFacade&, const StudioIPCCommand&);

// Pond.
void pondFeed(EngineFacade&, const StudioIPCCommand&);
void pondAdopt(EngineFacade&, const StudioIPCCommand&);
void pondSell(EngineFacade&, const StudioIPCCommand&);
void pondToggleLock(EngineFacade&, const StudioIPCCommand&);
void pondRename(EngineFacade&, const StudioIPCCommand&);
void pondSummon(EngineFacade&, const StudioIPCCommand&);
void pondReset(EngineFacade&, const StudioIPCCommand&);

// Display backdrops and photos.
void setDisplayBackdropMode(EngineFacade&, const StudioIPCCommand&);
void swapDisplays(EngineFacade&, const StudioIPCCommand&);
void setDisplayFlipHorizontal(EngineFacade&, const StudioIPCCommand&);
void setDisplayCustomPhoto(EngineFacade&, const StudioIPCCommand&);
void setDisplayPhotoPond(EngineFacade&, const StudioIPCCommand&);
void setDisplayPhotoParticles(EngineFacade&, const StudioIPCCommand&);
void setDisplayPhotoHorizon(EngineFacade&, const StudioIPCCommand&);
void setDisplayPhotoFocalX(EngineFacade&, const StudioIPCCommand&);
void applyCustomPhotoToAllDisplays(EngineFacade&, const StudioIPCCommand&);

// Shared steps.
// Publishes without the disk copy.
inline void publish(EngineFacade& engine) {
    engine.publishStateIfStudioRunning(false);
}
// Sound on and "SoundEnabledPref" true when it was off, then the sound sync; nothing when it was on.
void switchSoundOnIfOff(EngineFacade& engine);
// Stores the state's value of one setting, through the setting's declared row.
inline void store(EngineFacade& engine, std::string_view key) {
    saveEngineSetting(*platform::UserDefaults::standard(), engine.state(), key);
}
template <typename T> void store(EngineFacade& engine, const platform::DefaultsKey<T>& key) {
    store(engine, key.name);
}

} // namespace studio_commands
