#include "engine/AppDelegate.h"
#include "engine/EngineSettingFields.h"
#include "engine/SoundDirector.h"

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/ThemeProfiles.h"

#include <algorithm>

// Each theme's remembered scene and sound settings.

namespace {

ThemeProfileLiveState liveState(const EngineState& state) {
    ThemeProfileLiveState live;
    live.currentPresetIdx = state.currentPresetIdx;
    live.rainEnabled = state.rainEnabled;
    live.petalsEnabled = state.petalsEnabled;
    live.desktopClockEnabled = state.desktopClockEnabled;
    live.melodyEnabled = state.melodyEnabled;
    live.currentSongIdx = state.currentSongIdx;
    live.mixerConfig = state.mixerConfig;
    live.currentTrackId = state.currentTrackId;
    return live;
}

void takeLiveState(EngineState& state, const ThemeProfileLiveState& live) {
    state.currentPresetIdx = live.currentPresetIdx;
    state.rainEnabled = live.rainEnabled;
    state.petalsEnabled = live.petalsEnabled;
    state.desktopClockEnabled = live.desktopClockEnabled;
    state.melodyEnabled = live.melodyEnabled;
    state.currentSongIdx = live.currentSongIdx;
    state.mixerConfig = live.mixerConfig;
    state.currentTrackId = live.currentTrackId;
}

} // namespace

void AppDelegate::loadActiveThemeProfile(const std::string& themeId) {
    const std::optional<ThemeCartridge> active = activeThemeCartridge();
    const ThemeCartridge* reference =
        ThemeProfiles::referenceTheme(themeId, availableThemes, active ? &*active : nullptr);
    const std::int64_t presetCount =
        std::max<std::int64_t>(1, reference ? static_cast<std::int64_t>(reference->presets.size()) : 1);
    // The song index names a synthesized song or a built-in recording.
    const auto recordings = static_cast<std::int64_t>(
        SoundDirector::builtinSongCatalog(
            AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()))
            .size());
    const std::int64_t songCount =
        std::max<std::int64_t>(static_cast<std::int64_t>(sound->songs().size()), recordings);
    ThemeProfileLiveState live = liveState(*this);
    const ThemeProfileLoadOutcome outcome =
        ThemeProfiles::load(*platform::UserDefaults::standard(), themeId,
                            ThemeProfiles::themeDefaults(themeId, reference), presetCount, songCount, live);
    takeLiveState(*this, live);
    if (outcome.masterVolumeReset) {
        saveEngineSetting(*this, EngineSettings::globalMasterVolume);
    }
    if (outcome.currentTrackSet) {
        saveEngineSetting(*this, EngineSettings::currentTrackId);
    }
}

void AppDelegate::saveActiveThemeProfile() {
    ThemeProfileLiveState live = liveState(*this);
    ThemeProfiles::save(*platform::UserDefaults::standard(), activeThemeId, live);
    takeLiveState(*this, live);
}
