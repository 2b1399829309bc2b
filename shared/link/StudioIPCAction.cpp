#include "shared/link/StudioIPCAction.h"

#include <array>

namespace {

using A = StudioIPCAction;
using S = StudioIPCActionSender;

constexpr std::array<StudioIPCActionEntry, kStudioIPCActionCount> kEntries{{
    {A::openStudio, "openStudio", S::secondEngine},
    {A::openFiles, "openFiles", S::secondEngine, {.texts = true}},
    {A::requestState, "requestState", S::studio},
    {A::selectTheme, "selectTheme", S::studio, {.text = true}},
    {A::reloadAndActivateTheme, "reloadAndActivateTheme", S::studio},
    {A::selectPreset, "selectPreset", S::studio, {.integer = true}},
    {A::updateBool, "updateBool", S::studio, {.key = true, .flag = true}},
    {A::updateMixerValue, "updateMixerValue", S::studio, {.key = true, .number = true}},
    {A::updateMixerBool, "updateMixerBool", S::studio, {.key = true, .flag = true}},
    {A::testSoundChannel, "testSoundChannel", S::studio, {.text = true}},
    {A::triggerWind, "triggerWind", S::studio},
    {A::selectSong, "selectSong", S::studio, {.integer = true}},
    {A::selectTrack, "selectTrack", S::studio, {.text = true}},
    {A::selectMusicTrack, "selectMusicTrack", S::anyVerifiedSender, {.text = true}},
    {A::toggleMusicPause, "toggleMusicPause", S::studio},
    {A::setMusicPaused, "setMusicPaused", S::anyVerifiedSender},
    {A::nextTrack, "nextTrack", S::studio},
    {A::prevTrack, "prevTrack", S::studio},
    {A::addMusicFiles, "addMusicFiles", S::studio, {.text = true}},
    {A::removeMusicTrack, "removeMusicTrack", S::studio, {.text = true}},
    {A::setRepeatMode, "setRepeatMode", S::studio, {.text = true}},
    {A::setSoundFont, "setSoundFont", S::studio},
    {A::setMusicReactiveRipples, "setMusicReactiveRipples", S::studio, {.flag = true}},
    {A::setWaveDrivesMusic, "setWaveDrivesMusic", S::studio, {.flag = true}},
    {A::setAudioResynthEnabled, "setAudioResynthEnabled", S::studio, {.flag = true}},
    {A::seekMusic, "seekMusic", S::studio, {.number = true}},
    {A::refreshMusicProgress, "refreshMusicProgress", S::studio},
    {A::looperSetRecording, "looperSetRecording", S::studio, {.flag = true}},
    {A::looperSetPlaying, "looperSetPlaying", S::studio, {.flag = true}},
    {A::looperSetQuantize, "looperSetQuantize", S::studio, {.flag = true}},
    {A::looperLoadPreset, "looperLoadPreset", S::studio},
    {A::looperUndo, "looperUndo", S::studio},
    {A::looperClear, "looperClear", S::studio},
    {A::resetDefaults, "resetDefaults", S::studio},
    {A::startSaverNow, "startSaverNow", S::studio},
    {A::setSaverSeconds, "setSaverSeconds", S::studio, {.integer = true}},
    {A::setSaverDisplay, "setSaverDisplay", S::studio, {.text = true}},
    {A::setExitOnClick, "setExitOnClick", S::studio, {.flag = true}},
    {A::setSleepPolicy, "setSleepPolicy", S::studio, {.integer = true}},
    {A::setQuality, "setQuality", S::studio, {.text = true}},
    {A::setLaunchAtLogin, "setLaunchAtLogin", S::studio, {.flag = true}},
    {A::setGnomeShellExtension, "setGnomeShellExtension", S::studio, {.flag = true}},
    {A::setBatterySaverPolicy, "setBatterySaverPolicy", S::studio, {.integer = true}},
    {A::startFocusTimer, "startFocusTimer", S::studio},
    {A::openPhotoPanelForDisplay, "openPhotoPanelForDisplay", S::anyVerifiedSender, {.key = true}},
    {A::openMusicPanel, "openMusicPanel", S::anyVerifiedSender},
    {A::openSoundFontPanel, "openSoundFontPanel", S::anyVerifiedSender},
    {A::importExternalDroppedPhoto, "importExternalDroppedPhoto", S::anyVerifiedSender},
    {A::importExternalDroppedAudio, "importExternalDroppedAudio", S::anyVerifiedSender},
    {A::importExternalDroppedSoundFont, "importExternalDroppedSoundFont", S::anyVerifiedSender},
    {A::checkForUpdates, "checkForUpdates", S::studio},
    {A::setAutomaticUpdateChecks, "setAutomaticUpdateChecks", S::studio, {.flag = true}},
    {A::setCrashReportingEnabled, "setCrashReportingEnabled", S::studio, {.flag = true}},
    {A::openLogsFolder, "openLogsFolder", S::studio},
    {A::refreshPondState, "refreshPondState", S::studio},
    {A::pondFeed, "pondFeed", S::studio},
    {A::pondAdopt, "pondAdopt", S::studio},
    {A::pondSell, "pondSell", S::studio, {.text = true}},
    {A::pondToggleLock, "pondToggleLock", S::studio, {.text = true}},
    {A::pondRename, "pondRename", S::studio, {.key = true}},
    {A::pondSummon, "pondSummon", S::studio, {.text = true}},
    {A::pondReset, "pondReset", S::studio},
    {A::setAppLanguage, "setAppLanguage", S::studio},
    {A::setDisplayBackdropMode, "setDisplayBackdropMode", S::studio, {.key = true, .text = true}},
    {A::swapDisplays, "swapDisplays", S::studio, {.key = true, .text = true}},
    {A::setDisplayFlipHorizontal, "setDisplayFlipHorizontal", S::studio, {.key = true, .flag = true}},
    {A::setDisplayCustomPhoto, "setDisplayCustomPhoto", S::studio, {.key = true, .text = true}},
    {A::setDisplayPhotoPond, "setDisplayPhotoPond", S::studio, {.key = true, .flag = true}},
    {A::setDisplayPhotoParticles, "setDisplayPhotoParticles", S::studio, {.key = true, .flag = true}},
    {A::setDisplayPhotoHorizon, "setDisplayPhotoHorizon", S::studio, {.key = true, .number = true}},
    {A::setDisplayPhotoFocalX, "setDisplayPhotoFocalX", S::studio, {.key = true, .number = true}},
    {A::applyCustomPhotoToAllDisplays, "applyCustomPhotoToAllDisplays", S::studio, {.text = true}},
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

StudioIPCArguments actionArguments(StudioIPCAction action) {
    const auto index = static_cast<std::size_t>(action);
    return index >= 1 && index <= kEntries.size() ? kEntries[index - 1].arguments : StudioIPCArguments{};
}

std::optional<StudioIPCAction> studioIPCActionNamed(std::string_view name) {
    for (const StudioIPCActionEntry& entry : kEntries) {
        if (entry.name == name) {
            return entry.action;
        }
    }
    return std::nullopt;
}
