#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Every command the engine's dispatcher runs, one entry each, in the order the dispatcher compares
// names. The studio's senders and the engine's handlers both name actions through this table, so a
// command's text is written once.
enum class StudioIPCAction {
    openStudio = 1,
    openFiles,
    requestState,
    selectTheme,
    reloadAndActivateTheme,
    selectPreset,
    updateBool,
    updateMixerValue,
    updateMixerBool,
    testSoundChannel,
    triggerWind,
    selectSong,
    selectTrack,
    selectMusicTrack,
    toggleMusicPause,
    setMusicPaused,
    nextTrack,
    prevTrack,
    addMusicFiles,
    removeMusicTrack,
    setRepeatMode,
    setSoundFont,
    setMusicReactiveRipples,
    setWaveDrivesMusic,
    setAudioResynthEnabled,
    seekMusic,
    refreshMusicProgress,
    looperSetRecording,
    looperSetPlaying,
    looperSetQuantize,
    looperLoadPreset,
    looperUndo,
    looperClear,
    resetDefaults,
    startSaverNow,
    setSaverSeconds,
    setSaverDisplay,
    setExitOnClick,
    setSleepPolicy,
    setQuality,
    setLaunchAtLogin,
    setGnomeShellExtension,
    setBatterySaverPolicy,
    startFocusTimer,
    openPhotoPanelForDisplay,
    openMusicPanel,
    openSoundFontPanel,
    importExternalDroppedPhoto,
    importExternalDroppedAudio,
    importExternalDroppedSoundFont,
    checkForUpdates,
    setAutomaticUpdateChecks,
    setCrashReportingEnabled,
    openLogsFolder,
    refreshPondState,
    pondFeed,
    pondAdopt,
    pondSell,
    pondToggleLock,
    pondRename,
    pondSummon,
    pondReset,
    setAppLanguage,
    setDisplayBackdropMode,
    swapDisplays,
    setDisplayFlipHorizontal,
    setDisplayCustomPhoto,
    setDisplayPhotoPond,
    setDisplayPhotoParticles,
    setDisplayPhotoHorizon,
    setDisplayPhotoFocalX,
    applyCustomPhotoToAllDisplays,
    quitEngine,
};

inline constexpr std::size_t kStudioIPCActionCount = 73;

// Who sends an action. The studio sends most; a second engine process hands over its requests to
// open the studio and the files it was asked to open; the rest are entry points any verified sender may use
// (nimbrel-ctl, for one), which the studio itself does not send.
enum class StudioIPCActionSender { studio = 1, secondEngine, anyVerifiedSender };

// The fields of a command that an action reads without a default: its command carries every one, or
// the engine drops it before its handler runs.
struct StudioIPCArguments {
    bool key = false;
    bool text = false;    // stringValue
    bool integer = false; // intValue
    bool number = false;  // doubleValue
    bool flag = false;    // boolValue
    bool texts = false;   // stringArrayValue

    bool operator==(const StudioIPCArguments&) const = default;
};

struct StudioIPCActionEntry {
    StudioIPCAction action;
    std::string_view name;
    StudioIPCActionSender sender;
    StudioIPCArguments arguments = {};
};

// The table, in comparison order; entry i holds the action whose value is i + 1.
std::span<const StudioIPCActionEntry, kStudioIPCActionCount> studioIPCActions();

// The action's exact command text.
std::string_view actionName(StudioIPCAction action);
// The fields the action's command must carry.
StudioIPCArguments actionArguments(StudioIPCAction action);

// The action a command text names, by exact comparison (case-sensitive, no trimming); none for any
// other text.
std::optional<StudioIPCAction> studioIPCActionNamed(std::string_view name);
