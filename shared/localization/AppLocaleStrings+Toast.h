#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace app_locale {

// Short notices after an action, the engine's desktop banners and the titles of the file panels.
struct ToastAndPanelStrings {
    LocaleText firstLaunchMenuBarHint;
    std::string (*focusStarted)(std::int64_t minutes);
    LocaleText focusCompleted;
    LocaleText saverSoundOn;
    LocaleText saverSoundMuted;
    LocaleText looperRecordStart;
    LocaleText looperPresetWaltz;
    LocaleText looperPresetRain;
    std::string (*appliedSceneToMonitor)(std::string_view display, std::string_view scene);
    std::string (*flippedMonitor)(std::string_view display);
    std::string (*unflippedMonitor)(std::string_view display);
    LocaleText restoredPanorama;
    std::string (*changedMonitorScene)(std::string_view display);
    std::string (*changedMonitorTheme)(std::string_view display);
    LocaleText swappedMonitors;
    LocaleText appliedPhotoToAllMonitors;
    LocaleText appliedPhotoToMonitor;
    // A theme pack opened from outside the studio was installed: the theme's name.
    std::string (*themeAdded)(std::string_view name);
    std::string (*actionTriggered)(std::string_view action);
    LocaleText defaultsRestored;
    LocaleText pondFed;
    LocaleText testSoundPlayed;
    LocaleText pondSummoned;
    LocaleText panelSelectPhotoForDisplay;
    LocaleText panelSelectMusicOrMidi;
    LocaleText panelSelectSoundFont;
    LocaleText panelSelectThemePack;
    // The names of the open panels' file types, before their patterns ("Music and MIDI (*.mp3 …)").
    LocaleText panelFilterMusic;
    LocaleText panelFilterImages;
    LocaleText panelFilterThemePacks;
    LocaleText panelFilterSoundFonts;
};

ToastAndPanelStrings makeToastAndPanelStrings(AppLanguage language);
void visitTexts(const ToastAndPanelStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const ToastAndPanelStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
