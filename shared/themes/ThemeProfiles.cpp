#include "shared/themes/ThemeProfiles.h"

#include "shared/themes/ThemeText.h"

#include <algorithm>

namespace {

constexpr std::string_view kBuiltinPrefix = "builtin:";

} // namespace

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

ThemeSavedProfile themeDefaults(std::string_view themeId, const ThemeCartridge* reference) {
    ThemeSavedProfile p;
    p.presetIdx = themeId == kVelmoraThemeId ? 2 : 0;
    p.rainEnabled = reference ? reference->weatherDefaultEnabled : true;
    p.petalsEnabled = reference ? reference->particlesEnabled : true;
    p.desktopClockEnabled = true;
    p.melodyEnabled = false;
    p.currentSongIdx = 0;
    p.mixer = AudioMixerConfig{};
    p.mixer.rainSoundMode = themeId == kCampfireThemeId ? 1 : 0;
    return p;
}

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
    live.currentPresetIdx =
        std::clamp<std::int64_t>(profile.presetIdx, 0, std::max<std::int64_t>(presetCount, 1) - 1);
    live.rainEnabled = profile.rainEnabled;
    live.petalsEnabled = profile.petalsEnabled;
    live.desktopClockEnabled = profile.desktopClockEnabled;
    live.melodyEnabled = profile.melodyEnabled;
    live.currentSongIdx = profile.currentSongIdx;
    const double masterVolume = live.mixerConfig.masterVolume;
    live.mixerConfig = profile.mixer;
    live.mixerConfig.masterVolume = masterVolume;
}

void save(platform::UserDefaults& defaults, std::string_view activeThemeId, ThemeProfileLiveState& live) {
    const ThemeSavedProfile profile{live.currentPresetIdx,    live.rainEnabled,   live.petalsEnabled,
                                    live.desktopClockEnabled, live.melodyEnabled, live.currentSongIdx,
                                    live.mixerConfig};
    const std::optional<std::string> encoded = profile.encode();
    if (!encoded) {
        return;
    }
    defaults.set(profileKey(activeThemeId), platform::DefaultsValue::Data(encoded->begin(), encoded->end()));
}

ThemeProfileLoadOutcome load(platform::UserDefaults& defaults, std::string_view themeId,
                             const ThemeSavedProfile& defaultProfile, std::int64_t presetCount,
                             std::int64_t songCount, ThemeProfileLiveState& live) {
    const bool campfirePending = themeId == kCampfireThemeId && !defaults.boolValue(kCampfireBaselineFlag);

    if (!defaults.boolValue(baselineFlagKey(themeId)) || campfirePending) {
        defaults.set(baselineFlagKey(themeId), true);
        if (campfirePending) {
            defaults.set(kCampfireBaselineFlag, true);
        }
        live.mixerConfig.masterVolume = AudioMixerConfig{}.masterVolume;
        apply(defaultProfile, live, presetCount);
        save(defaults, themeId, live);
        return {.masterVolumeReset = true};
    }

    const std::optional<platform::DefaultsValue::Data> data = defaults.dataValue(profileKey(themeId));
    const std::optional<ThemeSavedProfile> stored =
        data ? ThemeSavedProfile::decode(
                   std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))
             : std::nullopt;
    if (!stored) {
        apply(defaultProfile, live, presetCount);
        save(defaults, themeId, live);
        return {};
    }

    apply(*stored, live, presetCount);
    live.currentSongIdx =
        songCount > 0 ? std::clamp<std::int64_t>(stored->currentSongIdx, 0, songCount - 1) : 0;

    if (!defaults.boolValue(harpSuiteFlagKey(themeId))) {
        defaults.set(harpSuiteFlagKey(themeId), true);
        live.currentSongIdx = 0;
        live.currentTrackId = std::string(kBuiltinPrefix) + "0";
        save(defaults, themeId, live);
        return {.currentTrackSet = true};
    }
    if (live.currentTrackId.starts_with(kBuiltinPrefix)) {
        live.currentTrackId = std::string(kBuiltinPrefix) + std::to_string(live.currentSongIdx);
        return {.currentTrackSet = true};
    }
    return {};
}

} // namespace ThemeProfiles
