#include "engine/AppDelegate.h"

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/ThemeSavedProfile.h"

#include <algorithm>

// Each theme's remembered scene and sound settings.

namespace {

ThemeProfileLiveState liveState(const AppDelegate& delegate) {
    ThemeProfileLiveState live;
    live.currentPresetIdx = delegate.currentPresetIdx;
    live.rainEnabled = delegate.rainEnabled;
    live.petalsEnabled = delegate.petalsEnabled;
    live.desktopClockEnabled = delegate.desktopClockEnabled;
    live.melodyEnabled = delegate.melodyEnabled;
    live.currentSongIdx = delegate.currentSongIdx;
    live.mixerConfig = delegate.mixerConfig;
    live.globalMasterVolume = delegate.globalMasterVolume;
    live.currentTrackId = delegate.currentTrackId;
    return live;
}

void takeLiveState(AppDelegate& delegate, const ThemeProfileLiveState& live) {
    delegate.currentPresetIdx = live.currentPresetIdx;
    delegate.rainEnabled = live.rainEnabled;
    delegate.petalsEnabled = live.petalsEnabled;
    delegate.desktopClockEnabled = live.desktopClockEnabled;
    delegate.melodyEnabled = live.melodyEnabled;
    delegate.currentSongIdx = live.currentSongIdx;
    delegate.mixerConfig = live.mixerConfig;
    delegate.globalMasterVolume = live.globalMasterVolume;
    delegate.currentTrackId = live.currentTrackId;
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
        builtinSongCatalog(AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage())).size());
    const std::int64_t songCount =
        std::max<std::int64_t>(static_cast<std::int64_t>(songs.size()), recordings);
    ThemeProfileLiveState live = liveState(*this);
    ThemeProfiles::load(*platform::UserDefaults::standard(), themeId,
                        ThemeSavedProfile::defaults(themeId, reference), presetCount, songCount, live);
    takeLiveState(*this, live);
}

void AppDelegate::saveActiveThemeProfile() {
    ThemeProfileLiveState live = liveState(*this);
    ThemeProfiles::save(*platform::UserDefaults::standard(), activeThemeId, live);
    takeLiveState(*this, live);
}
