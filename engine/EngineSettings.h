#pragma once

#include "platform/JSONNumbers.h"
#include "platform/UserDefaults.h"
#include "shared/records/AudioMixerConfig.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The engine's user-defaults keys, each declared once with its kind, its default (the value of its
// AppDelegate field at creation) and, for numbers, its range.
namespace EngineSettings {

using platform::DefaultsKey;

inline const DefaultsKey<bool> soundEnabled{"SoundEnabledPref", true};
// The master volume, held within its mixer slider's range.
inline const DefaultsKey<double> globalMasterVolume{"GlobalMasterVolumePref", 1.0, kMasterVolumeRange.minimum,
                                                    kMasterVolumeRange.maximum};
inline const DefaultsKey<bool> soundOnlyInSaver{"SoundOnlyInSaverPref", false};
// Whole seconds, 0 meaning never, up to what a double holds exactly.
inline const DefaultsKey<std::int64_t> autoSaverSeconds{"AutoSaverSecondsPref", 0, 0,
                                                        platform::kLargestExactDoubleInteger};
// "all" or one display key.
inline const DefaultsKey<std::string> saverTargetDisplay{"SaverTargetDisplayPref", "all"};
inline const DefaultsKey<bool> exitSaverOnClick{"ExitSaverOnClickPref", true};
inline const DefaultsKey<std::string> qualityTier{"QualityTierPref", "ultra4k"};
inline const DefaultsKey<std::string> activeThemeId{"ActiveThemeIdPref", "01-velmora"};
// 0 never, 1 while the screen saver runs, 2 always.
inline const DefaultsKey<std::int64_t> preventSleepMode{"PreventSleepModePref", 0, 0, 2};
// On battery: 0 no change, 1 the "eco" tier, 2 also no sound.
inline const DefaultsKey<std::int64_t> batterySaverPolicy{"BatterySaverPolicyPref", 1, 0, 2};
// JSON data: a list of music tracks.
inline constexpr std::string_view userMusicTracks = "UserMusicTracksPref";
inline const DefaultsKey<std::string> currentTrackId{"CurrentTrackIdPref", "builtin:0"};
// "loopAll", "loopOne" or "shuffle".
inline const DefaultsKey<std::string> musicRepeatMode{"MusicRepeatModePref", "loopAll"};
// Empty: the default sound font.
inline const DefaultsKey<std::string> musicSoundFontPath{"MusicSoundFontPathPref", ""};
inline const DefaultsKey<bool> musicReactiveRipples{"MusicReactiveRipplesPref", true};
inline const DefaultsKey<bool> waveDrivesMusic{"WaveDrivesMusicPref", false};
inline const DefaultsKey<bool> audioResynthEnabled{"AudioResynthEnabledPref", false};

// Per-display dictionaries keyed by display key.
inline constexpr std::string_view displayBackdropModes = "DisplayBackdropModesPref";
inline constexpr std::string_view displayPhotoPondEnabled = "DisplayPhotoPondEnabledPref";
inline constexpr std::string_view displayPhotoParticlesEnabled = "DisplayPhotoParticlesEnabledPref";
inline constexpr std::string_view displayPhotoHorizonUv = "DisplayPhotoHorizonUvPref";
inline constexpr std::string_view displayPhotoFocalX = "DisplayPhotoFocalXPref";
inline constexpr std::string_view displayFlipHorizontal = "DisplayFlipHorizontalPref";
// The ranges of the photo framing sliders; stored values outside are held within them.
inline constexpr double photoHorizonUvMinimum = 0.18;
inline constexpr double photoHorizonUvMaximum = 0.72;
inline constexpr double photoFocalXMinimum = 0.0;
inline constexpr double photoFocalXMaximum = 1.0;

// A per-display dictionary as the defaults store keeps it.
template <typename T>
platform::DefaultsValue::Dictionary defaultsDictionary(const std::map<std::string, T>& map) {
    platform::DefaultsValue::Dictionary dictionary;
    for (const auto& [key, value] : map) {
        dictionary.emplace(key, platform::DefaultsValue(value));
    }
    return dictionary;
}

// One-time migrations and first-run marks.
inline constexpr std::string_view lockScreenConflictFixV2 = "NimbrelLockScreenConflictFixV2";
inline constexpr std::string_view pureHarpSuiteV1 = "NimbrelPureHarpSuiteV1";
inline constexpr std::string_view firstRunOnboardedV1 = "NimbrelFirstRunOnboardedV1";

} // namespace EngineSettings
