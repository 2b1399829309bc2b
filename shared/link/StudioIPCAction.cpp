#include "shared/link/StudioIPCAction.h"

#include <array>

namespace {

using A = StudioIPCAction;
using S = StudioIPCActionSender;

constexpr std::array<StudioIPCActionEntry, kStudioIPCActionCount> kEntries{{
    {A::openStudio, "openStudio", S::secondEngine},
    {A::openFiles, "openFiles", S::secondEngine},
    {A::requestState, "requestState", S::studio},
    {A::selectTheme, "selectTheme", S::studio},
    {A::reloadAndActivateTheme, "reloadAndActivateTheme", S::studio},
    {A::selectPreset, "selectPreset", S::studio},
    {A::updateBool, "updateBool", S::studio},
    {A::updateMixerValue, "updateMixerValue", S::studio},
    {A::updateMixerBool, "updateMixerBool", S::studio},
    {A::testSoundChannel, "testSoundChannel", S::studio},
    {A::triggerWind, "triggerWind", S::studio},
    {A::selectSong, "selectSong", S::studio},
    {A::selectTrack, "selectTrack", S::studio},
    {A::selectMusicTrack, "selectMusicTrack", S::anyVerifiedSender},
    {A::toggleMusicPause, "toggleMusicPause", S::studio},
    {A::setMusicPaused, "setMusicPaused", S::anyVerifiedSender},
    {A::nextTrack, "nextTrack", S::studio},
    {A::prevTrack, "prevTrack", S::studio},
    {A::addMusicFiles, "addMusicFiles", S::studio},
    {A::removeMusicTrack, "removeMusicTrack", S::studio},
    {A::setRepeatMode, "setRepeatMode", S::studio},
    {A::setSoundFont, "setSoundFont", S::studio},
    {A::setMusicReactiveRipples, "setMusicReactiveRipples", S::studio},
    {A::setWaveDrivesMusic, "setWaveDrivesMusic", S::studio},
    {A::setAudioResynthEnabled, "setAudioResynthEnabled", S::studio},
    {A::seekMusic, "seekMusic", S::studio},
    {A::refreshMusicProgress, "refreshMusicProgress", S::studio},
    {A::looperSetRecording, "looperSetRecording", S::studio},
    {A::looperSetPlaying, "looperSetPlaying", S::studio},
    {A::looperSetQuantize, "looperSetQuantize", S::studio},
    {A::looperLoadPreset, "looperLoadPreset", S::studio},
    {A::looperUndo, "looperUndo", S::studio},
    {A::looperClear, "looperClear", S::studio},
    {A::resetDefaults, "resetDefaults", S::studio},
    {A::startSaverNow, "startSaverNow", S::studio},
    {A::setSaverSeconds, "setSaverSeconds", S::studio},
    {A::setSaverDisplay, "setSaverDisplay", S::studio},
    {A::setExitOnClick, "setExitOnClick", S::studio},
    {A::setSleepPolicy, "setSleepPolicy", S::studio},
    {A::setQuality, "setQuality", S::studio},
    {A::setLaunchAtLogin, "setLaunchAtLogin", S::studio},
    {A::setGnomeShellExtension, "setGnomeShellExtension", S::studio},
    {A::setBatterySaverPolicy, "setBatterySaverPolicy", S::studio},
    {A::startFocusTimer, "startFocusTimer", S::studio},
    {A::openPhotoPanelForDisplay, "openPhotoPanelForDisplay", S::anyVerifiedSender},
    {A::openMusicPanel, "openMusicPanel", S::anyVerifiedSender},
    {A::openSoundFontPanel, "openSoundFontPanel", S::anyVerifiedSender},
    {A::importExternalDroppedPhoto, "importExternalDroppedPhoto", S::anyVerifiedSender},
    {A::importExternalDroppedAudio, "importExternalDroppedAudio", S::anyVerifiedSender},
    {A::importExternalDroppedSoundFont, "importExternalDroppedSoundFont", S::anyVerifiedSender},
    {A::checkForUpdates, "checkForUpdates", S::studio},
    {A::setAutomaticUpdateChecks, "setAutomaticUpdateChecks", S::studio},
    {A::setCrashReportingEnabled, "setCrashReportingEnabled", S::studio},
    {A::openLogsFolder, "openLogsFolder", S::studio},
    {A::refreshPondState, "refreshPondState", S::studio},
    {A::pondFeed, "pondFeed", S::studio},
    {A::pondAdopt, "pondAdopt", S::studio},
    {A::pondSell, "pondSell", S::studio},
    {A::pondToggleLock, "pondToggleLock", S::studio},
    {A::pondRename, "pondRename", S::studio},
    {A::pondSummon, "pondSummon", S::studio},
    {A::pondReset, "pondReset", S::studio},
    {A::setAppLanguage, "setAppLanguage", S::studio},
    {A::setDisplayBackdropMode, "setDisplayBackdropMode", S::studio},
    {A::swapDisplays, "swapDisplays", S::studio},
    {A::setDisplayFlipHorizontal, "setDisplayFlipHorizontal", S::studio},
    {A::setDisplayCustomPhoto, "setDisplayCustomPhoto", S::studio},
    {A::setDisplayPhotoPond, "setDisplayPhotoPond", S::studio},
    {A::setDisplayPhotoParticles, "setDisplayPhotoParticles", S::studio},
    {A::setDisplayPhotoHorizon, "setDisplayPhotoHorizon", S::studio},
    {A::setDisplayPhotoFocalX, "setDisplayPhotoFocalX", S::studio},
    {A::applyCustomPhotoToAllDisplays, "applyCustomPhotoToAllDisplays", S::studio},
    {A::quitEngine, "quitEngine", S::studio},
}};

constexpr bool entriesFollowTheEnumeration() {
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        if (static_cast<std::size_t>(kEntries[i].action) != i + 1 || kEntries[i].name.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(entriesFollowTheEnumeration());
static_assert(static_cast<std::size_t>(StudioIPCAction::quitEngine) == kStudioIPCActionCount);

} // namespace

std::span<const StudioIPCActionEntry, kStudioIPCActionCount> studioIPCActions() {
    return kEntries;
}

std::string_view actionName(StudioIPCAction action) {
    const auto index = static_cast<std::size_t>(action);
    return index >= 1 && index <= kEntries.size() ? kEntries[index - 1].name : std::string_view();
}

std::optional<StudioIPCAction> studioIPCActionNamed(std::string_view name) {
    for (const StudioIPCActionEntry& entry : kEntries) {
        if (entry.name == name) {
            return entry.action;
        }
    }
    return std::nullopt;
}
