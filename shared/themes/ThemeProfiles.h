#pragma once

#include "platform/UserDefaults.h"
#include "shared/records/AudioMixerConfig.h"
#include "shared/records/ThemeSavedProfile.h"
#include "shared/themes/ThemeCartridge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The engine's live settings that a profile fills and is saved from.
struct ThemeProfileLiveState {
    std::int64_t currentPresetIdx = 2;
    bool rainEnabled = true;
    bool petalsEnabled = true;
    bool desktopClockEnabled = true;
    bool melodyEnabled = false;
    std::int64_t currentSongIdx = 0;
    // Its masterVolume is global: a profile's own is stored but never applied.
    AudioMixerConfig mixerConfig;
    std::string currentTrackId = "builtin:0";
};

// The engine's own settings that loading a profile changed, for the engine's settings layer to store.
struct ThemeProfileLoadOutcome {
    // A theme's first load set the master volume back to its default.
    bool masterVolumeReset = false;
    // The current track became the profile's built-in song.
    bool currentTrackSet = false;

    bool operator==(const ThemeProfileLoadOutcome&) const = default;
};

// Loading and saving the active theme's profile. Main thread; the store is the engine's user defaults.
namespace ThemeProfiles {

std::string profileKey(std::string_view themeId);
std::string baselineFlagKey(std::string_view themeId);
std::string harpSuiteFlagKey(std::string_view themeId);
inline constexpr std::string_view kCampfireBaselineFlag = "NimbrelCampfire100BaselineV1";
inline constexpr std::string_view kCampfireThemeId = "04-pixel-campfire-cabin";
inline constexpr std::string_view kVelmoraThemeId = "01-velmora";

// The profile of a theme that has none stored. `reference` is the theme itself when it is available,
// else the active theme, else null.
ThemeSavedProfile themeDefaults(std::string_view themeId, const ThemeCartridge* reference);

// The theme the default profile of `themeId` follows: the available theme of that id (canonical
// text equality), else the active theme, else null.
const ThemeCartridge* referenceTheme(std::string_view themeId, const std::vector<ThemeCartridge>& available,
                                     const ThemeCartridge* active);

// Puts the profile into the live fields; the mixer's master volume becomes the global one. The
// preset index is held within the theme's presets (`presetCount`, at least 1).
void apply(const ThemeSavedProfile& profile, ThemeProfileLiveState& live, std::int64_t presetCount);

// Writes the live fields as the profile of `activeThemeId`. Nothing is written when they can't be encoded.
void save(platform::UserDefaults& defaults, std::string_view activeThemeId, ThemeProfileLiveState& live);

// Runs the one-time steps, reads or creates the profile of `themeId` and applies it. `defaultProfile`
// is themeDefaults for the theme, `presetCount` the theme's number of presets and
// `songCount` the larger of the synthesized songs and the built-in song catalogue. Writes only the
// theme's profile and its one-time marks; the engine's own settings it changed are in the outcome.
ThemeProfileLoadOutcome load(platform::UserDefaults& defaults, std::string_view themeId,
                             const ThemeSavedProfile& defaultProfile, std::int64_t presetCount,
                             std::int64_t songCount, ThemeProfileLiveState& live);

} // namespace ThemeProfiles
