#pragma once

#include "engine/EngineSettings.h"
#include "shared/records/AudioMixerConfig.h"
#include "shared/records/MusicTrackItem.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The engine's settings and live values that the studio's commands change and its state snapshot
// reports, with their start values. The engine's delegate holds one; so does the tests' fake engine.
// Main thread.
struct EngineState {
    // Theme and scene settings.
    std::string activeThemeId = EngineSettings::activeThemeId.defaultValue;
    std::int64_t currentPresetIdx = 2;
    bool rainEnabled = true;
    bool petalsEnabled = true;
    bool desktopClockEnabled = true;

    // Sound, melody and music.
    bool soundEnabled = EngineSettings::soundEnabled.defaultValue;
    bool soundOnlyInSaver = EngineSettings::soundOnlyInSaver.defaultValue;
    bool melodyEnabled = false;
    bool builtinMelodyPaused = false;
    std::int64_t currentSongIdx = 0;
    std::string currentTrackId = EngineSettings::currentTrackId.defaultValue;
    // Its masterVolume is the one home of the master volume, stored apart from the theme's profile.
    AudioMixerConfig mixerConfig;
    std::vector<MusicTrackItem> musicPlaylist;
    std::vector<MusicTrackItem> userMusicTracks;
    MusicRepeatMode musicRepeatMode = MusicRepeatMode::loopAll;
    std::string musicSoundFontPath = EngineSettings::musicSoundFontPath.defaultValue;
    bool musicReactiveRipples = EngineSettings::musicReactiveRipples.defaultValue;
    bool waveDrivesMusic = EngineSettings::waveDrivesMusic.defaultValue;
    bool audioResynthEnabled = EngineSettings::audioResynthEnabled.defaultValue;
    std::string audioResynthSummaryText;
    std::string musicErrorMessage;

    // Screen saver, power and focus timer.
    // Idle seconds before the screen saver starts by itself; 0 means never.
    double autoSaverSeconds = 0;
    std::string saverTargetDisplay = EngineSettings::saverTargetDisplay.defaultValue;
    bool exitSaverOnClick = EngineSettings::exitSaverOnClick.defaultValue;
    std::int64_t preventSleepMode = EngineSettings::preventSleepMode.defaultValue;
    std::string qualityTier = EngineSettings::qualityTier.defaultValue;
    // The stored settings name a tier (the user picked one); without one the engine may pick its own.
    bool qualityTierChosen = false;
    // The stages' device renders on the CPU (Mesa's llvmpipe, softpipe and the like).
    bool softwareRenderer = false;
    std::int64_t batterySaverPolicy = EngineSettings::batterySaverPolicy.defaultValue;
    bool runningOnBatteryPower = false;
    bool isScreenSaverActive = false;
    std::int64_t focusTimerTotalSeconds = 0;
    std::string lastUpdaterStatusOverride;

    // Per-display backdrops and photo settings, by display key.
    std::map<std::string, std::string> displayBackdropModes;
    std::map<std::string, bool> displayPhotoPondEnabled;
    std::map<std::string, bool> displayPhotoParticlesEnabled;
    std::map<std::string, double> displayPhotoHorizonUv;
    std::map<std::string, double> displayPhotoFocalX;
    std::map<std::string, bool> displayFlipHorizontal;
};

// The engine picks the tier itself: eco at the low-power pace on a software renderer, unless the
// user picked a tier.
inline bool usesSoftwareRendererTier(const EngineState& f) {
    return f.softwareRenderer && !f.qualityTierChosen;
}

// The tier the quality setting shows: the engine's own pick, else the chosen (or default) one.
inline std::string shownQualityTier(const EngineState& f) {
    return usesSoftwareRendererTier(f) ? "eco" : f.qualityTier;
}

// The tier every stage runs: eco on battery under a battery policy, else the one shown.
inline std::string effectiveQualityTier(const EngineState& f) {
    return f.runningOnBatteryPower && f.batterySaverPolicy > 0 ? "eco" : shownQualityTier(f);
}
