#pragma once

#include "shared/link/DisplayBackdropConfig.h"
#include "shared/link/DisplayOptionItem.h"
#include "shared/link/LinkJSON.h"
#include "shared/link/PondStateSnapshot.h"
#include "shared/records/AudioMixerConfig.h"
#include "shared/records/MusicTrackItem.h"
#include "shared/records/RemoteCatalogEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything the studio shows, as the engine sees it. Encoded with the fields in this order; optional
// fields are left out when they have no value.
struct StudioStateSnapshot {
    std::vector<std::string> themeFolderPaths;
    std::vector<RemoteCatalogEntry> upcomingEntries;
    std::string activeThemeId;
    std::vector<DisplayOptionItem> displays;
    std::vector<DisplayBackdropConfig> displayBackdrops;
    std::string saverTargetDisplay;
    std::int64_t currentPresetIdx = 0;
    bool soundEnabled = false;
    bool soundOnlyInSaver = false;
    bool melodyEnabled = false;
    std::int64_t currentSongIdx = 0;
    std::vector<MusicTrackItem> musicPlaylist;
    std::string currentTrackId;
    bool musicIsPlaying = false;
    MusicRepeatMode musicRepeatMode = MusicRepeatMode::loopAll;
    std::string musicSoundFontPath;
    bool musicReactiveRipples = false;
    bool waveDrivesMusic = false;
    double musicPositionSeconds = 0;
    double musicDurationSeconds = 0;
    std::string musicErrorMessage;
    bool looperRecording = false;
    bool looperPlaying = false;
    bool looperQuantize = false;
    std::int64_t looperEventCount = 0;
    bool rainEnabled = false;
    bool petalsEnabled = false;
    bool desktopClockEnabled = false;
    std::int64_t autoSaverSeconds = 0;
    bool exitSaverOnClick = false;
    std::int64_t preventSleepMode = 0;
    std::string qualityTier;
    bool launchAtLogin = false;
    std::int64_t batterySaverPolicy = 0;
    std::int64_t focusTimerRemainingSeconds = 0;
    std::int64_t focusTimerTotalSeconds = 0;
    AudioMixerConfig mixer;
    std::string updateStatusText;
    PondStateSnapshot pond;
    bool openPondTab = false;
    std::optional<double> anchorX;
    std::optional<double> anchorY;
    bool musicIsPaused = false;
    std::optional<bool> automaticUpdateChecks;
    std::optional<bool> crashReportingEnabled;
    std::optional<bool> audioResynthEnabled;
    std::optional<std::string> audioResynthSummary;
    std::optional<std::string> appLanguagePref;
    // Why the engine picked the quality tier itself ("softwareRenderer"); none when the user's or the
    // default tier holds.
    std::optional<std::string> qualityTierReason;
    // The first stage's preferred frames per second, and the frames every stage has submitted since
    // it was made; none without a stage.
    std::optional<double> stageFramesPerSecond;
    std::optional<std::int64_t> stageFramesSubmitted;

    bool operator==(const StudioStateSnapshot&) const = default;
};

bool encodeRecord(const StudioStateSnapshot& snapshot, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, StudioStateSnapshot& out);

// Compact JSON text; none when a number anywhere is not finite or a text is not valid UTF-8.
std::optional<std::string> encodeStudioStateSnapshot(const StudioStateSnapshot& snapshot);
std::optional<StudioStateSnapshot> decodeStudioStateSnapshot(std::string_view json);

// A copy without the playlist's bookmarks, which never leave the engine.
StudioStateSnapshot sanitizedForIPC(const StudioStateSnapshot& snapshot);
