/*
 * Turns one theme's settings into JSON bytes in the user defaults and back, and moves them between
 * that store and the live state. A load decodes the bytes, falls back to the given default profile
 * when that fails, and applies the result to the live state. Master volume belongs to no single
 * theme: the live global value replaces what a profile holds, both when applied and when saved.
 * Flags in the defaults keep the one-time resets from running again.
 */
#include "shared/themes/ThemeSavedProfile.h"

#include "platform/Text.h"

#include "shared/themes/ThemeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using nlohmann::json;

namespace {

constexpr std::string_view kGlobalMasterVolumePref = "GlobalMasterVolumePref";
constexpr std::string_view kCurrentTrackIdPref = "CurrentTrackIdPref";
constexpr std::string_view kBuiltinPrefix = "builtin:";

// Accepts whole numbers in whichever form the parser stored them. Unsigned comes first because
// is_number_integer is true for unsigned values too, and one above INT64_MAX would not fit. A
// float passes only when it is whole and in range: 2.0 gives 2, while 2.5 gives nothing.
std::optional<std::int64_t> integer(const json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT64_MAX)
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(u))
                   : std::nullopt;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The upper bound is exclusive because it is 2^63, one past the largest int64; casting it
        // would be undefined.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<bool> boolean(const json& value) {
    return value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
}

const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void writeTrack(platform::UserDefaults& defaults, ThemeProfileLiveState& live, std::string track) {
    live.currentTrackId = std::move(track);
    defaults.set(kCurrentTrackIdPref, live.currentTrackId);
}

} // namespace

std::optional<std::string> ThemeSavedProfile::encode() const {
    const std::optional<json> mixerJSON = mixer.toJSON();
    if (!mixerJSON) {
        return std::nullopt;
    }
    json j = {{"presetIdx", presetIdx},
              {"rainEnabled", rainEnabled},
              {"petalsEnabled", petalsEnabled},
              {"desktopClockEnabled", desktopClockEnabled},
              {"melodyEnabled", melodyEnabled},
              {"currentSongIdx", currentSongIdx},
              {"mixer", *mixerJSON}};
    return j.dump();
}

std::optional<ThemeSavedProfile> ThemeSavedProfile::decode(std::string_view text) {
    if (!platform::isValidUtf8(text)) {
        return std::nullopt;
    }
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    const json* preset = member(j, "presetIdx");
    const json* song = member(j, "currentSongIdx");
    const json* rain = member(j, "rainEnabled");
    const json* petals = member(j, "petalsEnabled");
    const json* clock = member(j, "desktopClockEnabled");
    const json* melody = member(j, "melodyEnabled");
    const json* mixer = member(j, "mixer");
    // Every field is required: a profile with one key missing is refused whole, so load falls back
    // to the default instead of mixing the two.
    if (!preset || !song || !rain || !petals || !clock || !melody || !mixer) {
        return std::nullopt;
    }
    const auto presetIdx = integer(*preset);
    const auto songIdx = integer(*song);
    const auto rainOn = boolean(*rain);
    const auto petalsOn = boolean(*petals);
    const auto clockOn = boolean(*clock);
    const auto melodyOn = boolean(*melody);
    const auto mixerConfig = AudioMixerConfig::fromJSON(*mixer);
    if (!presetIdx || !songIdx || !rainOn || !petalsOn || !clockOn || !melodyOn || !mixerConfig) {
        return std::nullopt;
    }
    // Index ranges are not checked here; apply and load clamp them against the current counts.
    return ThemeSavedProfile{*presetIdx, *rainOn, *petalsOn, *clockOn, *melodyOn, *songIdx, *mixerConfig};
}

ThemeSavedProfile ThemeSavedProfile::defaults(std::string_view themeId, const ThemeCartridge* reference) {
    ThemeSavedProfile p;
    p.presetIdx = themeId == ThemeProfiles::kVelmoraThemeId ? 2 : 0;
    p.rainEnabled = reference ? reference->weatherDefaultEnabled : true;
    p.petalsEnabled = reference ? reference->particlesEnabled : true;
    p.desktopClockEnabled = true;
    p.melodyEnabled = false;
    p.currentSongIdx = 0;
    p.mixer = AudioMixerConfig{};
    p.mixer.rainSoundMode = themeId == ThemeProfiles::kCampfireThemeId ? 1 : 0;
    return p;
}

namespace ThemeProfiles {

std::string profileKey(std::string_view themeId) {
    return "NimbrelThemeProfileV1_" + std::string(themeId);
}

std::string baselineFlagKey(std::string_view themeId) {
    return "NimbrelBaselineNormalizedV2_" + std::string(themeId);
}

std::string harpSuiteFlagKey(std::string_view themeId) {
    return "NimbrelPureHarpSuiteMigV1_" + std::string(themeId);
}

// Returns a pointer into available, or active itself when no id matches, so the result may be null
// and must not outlive either. Ids are compared in normalized form, so two encodings of the same
// accented letter match.
const ThemeCartridge* referenceTheme(std::string_view themeId, const std::vector<ThemeCartridge>& available,
                                     const ThemeCartridge* active) {
    const std::string wanted = ThemeText::nfc(themeId);
    for (const ThemeCartridge& theme : available) {
        if (ThemeText::nfc(theme.id) == wanted) {
            return &theme;
        }
    }
    return active;
}

void apply(const ThemeSavedProfile& profile, ThemeProfileLiveState& live, std::int64_t presetCount) {
    // Treating zero presets as one keeps the upper bound from falling below the lower. With 4
    // presets a stored 9 becomes 3; with none it becomes 0.
    live.currentPresetIdx =
        std::clamp<std::int64_t>(profile.presetIdx, 0, std::max<std::int64_t>(presetCount, 1) - 1);
    live.rainEnabled = profile.rainEnabled;
    live.petalsEnabled = profile.petalsEnabled;
    live.desktopClockEnabled = profile.desktopClockEnabled;
    live.melodyEnabled = profile.melodyEnabled;
    live.currentSongIdx = profile.currentSongIdx;
    live.mixerConfig = profile.mixer;
    live.mixerConfig.masterVolume = live.globalMasterVolume;
}

// Also writes the global volume into the live mixer. If encoding fails, the profile stored earlier
// stays as it was.
void save(platform::UserDefaults& defaults, std::string_view activeThemeId, ThemeProfileLiveState& live) {
    live.mixerConfig.masterVolume = live.globalMasterVolume;
    const ThemeSavedProfile profile{live.currentPresetIdx,    live.rainEnabled,   live.petalsEnabled,
                                    live.desktopClockEnabled, live.melodyEnabled, live.currentSongIdx,
                                    live.mixerConfig};
    const std::optional<std::string> encoded = profile.encode();
    if (!encoded) {
        return;
    }
    defaults.set(profileKey(activeThemeId), platform::DefaultsValue::Data(encoded->begin(), encoded->end()));
}

void load(platform::UserDefaults& defaults, std::string_view themeId, const ThemeSavedProfile& defaultProfile,
          std::int64_t presetCount, std::int64_t songCount, ThemeProfileLiveState& live) {
    const bool campfirePending = themeId == kCampfireThemeId && !defaults.boolValue(kCampfireBaselineFlag);

    // Without its baseline flag a theme gets the default profile, which overwrites any stored one.
    // The campfire theme also needs a flag of its own, so it is reset even when its general flag
    // is set.
    if (!defaults.boolValue(baselineFlagKey(themeId)) || campfirePending) {
        defaults.set(baselineFlagKey(themeId), true);
        if (campfirePending) {
            defaults.set(kCampfireBaselineFlag, true);
        }
        // Must come before apply, which copies the global volume into the mixer.
        live.globalMasterVolume = 1.0;
        defaults.set(kGlobalMasterVolumePref, 1.0);
        apply(defaultProfile, live, presetCount);
        save(defaults, themeId, live);
        return;
    }

    const std::optional<platform::DefaultsValue::Data> data = defaults.dataValue(profileKey(themeId));
    const std::optional<ThemeSavedProfile> stored =
        data ? ThemeSavedProfile::decode(
                   std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))
             : std::nullopt;
    if (!stored) {
        apply(defaultProfile, live, presetCount);
        save(defaults, themeId, live);
        return;
    }

    apply(*stored, live, presetCount);
    // apply copied the song index unclamped, as it knows no song count. With 5 songs a stored 7
    // becomes 4.
    live.currentSongIdx =
        songCount > 0 ? std::clamp<std::int64_t>(stored->currentSongIdx, 0, songCount - 1) : 0;

    // The early returns above leave this flag unset, so this step waits for the first load that
    // finds a readable profile. It moves the theme to song 0 once.
    if (!defaults.boolValue(harpSuiteFlagKey(themeId))) {
        defaults.set(harpSuiteFlagKey(themeId), true);
        live.currentSongIdx = 0;
        writeTrack(defaults, live, std::string(kBuiltinPrefix) + "0");
        save(defaults, themeId, live);
    } else if (live.currentTrackId.starts_with(kBuiltinPrefix)) {
        writeTrack(defaults, live, std::string(kBuiltinPrefix) + std::to_string(live.currentSongIdx));
    }
}

} // namespace ThemeProfiles
