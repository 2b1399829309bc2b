#include "engine/StudioCommandDispatcher.h"

#include "engine/DroppedFiles.h"
#include "engine/EngineSettings.h"
#include "engine/StudioCommands.h"
#include "platform/Text.h"
#include "shared/kit/AppLogger.h"

#include <array>
#include <utility>

namespace studio_commands {

namespace {

struct Entry {
    StudioIPCAction action;
    Handler handler;
};

// One handler per action, in the table's order; "selectTrack" and "selectMusicTrack" share one, as
// do "requestState" and "refreshPondState".
constexpr std::array<Entry, kStudioIPCActionCount> kHandlers{{
    {StudioIPCAction::openStudio, openStudio},
    {StudioIPCAction::openFiles, openFiles},
    {StudioIPCAction::requestState, requestState},
    {StudioIPCAction::selectTheme, selectTheme},
    {StudioIPCAction::reloadAndActivateTheme, reloadAndActivateTheme},
    {StudioIPCAction::selectPreset, selectPreset},
    {StudioIPCAction::updateBool, updateBool},
    {StudioIPCAction::updateMixerValue, updateMixerValue},
    {StudioIPCAction::updateMixerBool, updateMixerBool},
    {StudioIPCAction::testSoundChannel, testSoundChannel},
    {StudioIPCAction::triggerWind, triggerWind},
    {StudioIPCAction::selectSong, selectSong},
    {StudioIPCAction::selectTrack, selectTrack},
    {StudioIPCAction::selectMusicTrack, selectTrack},
    {StudioIPCAction::toggleMusicPause, toggleMusicPause},
    {StudioIPCAction::setMusicPaused, setMusicPaused},
    {StudioIPCAction::nextTrack, nextTrack},
    {StudioIPCAction::prevTrack, prevTrack},
    {StudioIPCAction::addMusicFiles, addMusicFiles},
    {StudioIPCAction::removeMusicTrack, removeMusicTrack},
    {StudioIPCAction::setRepeatMode, setRepeatMode},
    {StudioIPCAction::setSoundFont, setSoundFont},
    {StudioIPCAction::setMusicReactiveRipples, setMusicReactiveRipples},
    {StudioIPCAction::setWaveDrivesMusic, setWaveDrivesMusic},
    {StudioIPCAction::setAudioResynthEnabled, setAudioResynthEnabled},
    {StudioIPCAction::seekMusic, seekMusic},
    {StudioIPCAction::refreshMusicProgress, refreshMusicProgress},
    {StudioIPCAction::looperSetRecording, looperSetRecording},
    {StudioIPCAction::looperSetPlaying, looperSetPlaying},
    {StudioIPCAction::looperSetQuantize, looperSetQuantize},
    {StudioIPCAction::looperLoadPreset, looperLoadPreset},
    {StudioIPCAction::looperUndo, looperUndo},
    {StudioIPCAction::looperClear, looperClear},
    {StudioIPCAction::resetDefaults, resetDefaults},
    {StudioIPCAction::startSaverNow, startSaverNow},
    {StudioIPCAction::setSaverSeconds, setSaverSeconds},
    {StudioIPCAction::setSaverDisplay, setSaverDisplay},
    {StudioIPCAction::setExitOnClick, setExitOnClick},
    {StudioIPCAction::setSleepPolicy, setSleepPolicy},
    {StudioIPCAction::setQuality, setQuality},
    {StudioIPCAction::setLaunchAtLogin, setLaunchAtLogin},
    {StudioIPCAction::setGnomeShellExtension, setGnomeShellExtension},
    {StudioIPCAction::setBatterySaverPolicy, setBatterySaverPolicy},
    {StudioIPCAction::startFocusTimer, startFocusTimer},
    {StudioIPCAction::openPhotoPanelForDisplay, openPhotoPanelForDisplay},
    {StudioIPCAction::openMusicPanel, openMusicPanel},
    {StudioIPCAction::openSoundFontPanel, openSoundFontPanel},
    {StudioIPCAction::importExternalDroppedPhoto, importExternalDroppedPhoto},
    {StudioIPCAction::importExternalDroppedAudio, importExternalDroppedAudio},
    {StudioIPCAction::importExternalDroppedSoundFont, importExternalDroppedSoundFont},
    {StudioIPCAction::checkForUpdates, checkForUpdates},
    {StudioIPCAction::setAutomaticUpdateChecks, setAutomaticUpdateChecks},
    {StudioIPCAction::setCrashReportingEnabled, setCrashReportingEnabled},
    {StudioIPCAction::openLogsFolder, openLogsFolder},
    {StudioIPCAction::refreshPondState, requestState},
    {StudioIPCAction::pondFeed, pondFeed},
    {StudioIPCAction::pondAdopt, pondAdopt},
    {StudioIPCAction::pondSell, pondSell},
    {StudioIPCAction::pondToggleLock, pondToggleLock},
    {StudioIPCAction::pondRename, pondRename},
    {StudioIPCAction::pondSummon, pondSummon},
    {StudioIPCAction::pondReset, pondReset},
    {StudioIPCAction::setAppLanguage, setAppLanguage},
    {StudioIPCAction::setDisplayBackdropMode, setDisplayBackdropMode},
    {StudioIPCAction::swapDisplays, swapDisplays},
    {StudioIPCAction::setDisplayFlipHorizontal, setDisplayFlipHorizontal},
    {StudioIPCAction::setDisplayCustomPhoto, setDisplayCustomPhoto},
    {StudioIPCAction::setDisplayPhotoPond, setDisplayPhotoPond},
    {StudioIPCAction::setDisplayPhotoParticles, setDisplayPhotoParticles},
    {StudioIPCAction::setDisplayPhotoHorizon, setDisplayPhotoHorizon},
    {StudioIPCAction::setDisplayPhotoFocalX, setDisplayPhotoFocalX},
    {StudioIPCAction::applyCustomPhotoToAllDisplays, applyCustomPhotoToAllDisplays},
    {StudioIPCAction::quitEngine, quitEngine},
}};

constexpr bool handlersFollowTheActions() {
    for (std::size_t i = 0; i < kHandlers.size(); ++i) {
        if (static_cast<std::size_t>(kHandlers[i].action) != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(handlersFollowTheActions(), "one handler per action, in the action table's order");

} // namespace

void openStudio(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.openStudio(command.key == std::optional<std::string>("pond"));
}

void openFiles(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::optional<OpenFilesArguments> arguments = openFilesArguments(command);
    if (!arguments) {
        return;
    }
    std::vector<std::filesystem::path> files;
    for (const std::string& reference : arguments->fileReferences) {
        if (std::optional<std::filesystem::path> file = openedFileFromReference(reference)) {
            files.push_back(std::move(*file));
        }
    }
    engine.applicationOpenURLs(files);
}

void requestState(EngineFacade& engine, const StudioIPCCommand&) {
    publish(engine);
}

void quitEngine(EngineFacade& engine, const StudioIPCCommand&) {
    engine.quitEngine();
}

void switchSoundOnIfOff(EngineFacade& engine) {
    bool& soundEnabled = engine.state().soundEnabled;
    if (soundEnabled) {
        return;
    }
    soundEnabled = true;
    store(engine, EngineSettings::soundEnabled);
    engine.syncAudioEngine();
}

} // namespace studio_commands

std::optional<StudioCommandError> dispatchStudioCommand(EngineFacade& engine,
                                                        const StudioIPCCommand& command) {
    const std::optional<StudioIPCAction> action = studioIPCActionNamed(command.action);
    const studio_commands::Handler handler = action ? studioCommandHandler(*action) : nullptr;
    if (!handler) {
        // The name comes from the sender: logged cut short and as valid text.
        constexpr std::size_t loggedNameBytes = 64;
        AppLogger::warning(
            "Studio command dropped, unknown action \"" +
            platform::repairedUtf8(std::string_view(command.action).substr(0, loggedNameBytes)) + "\"");
        return StudioCommandError::unknownAction;
    }
    if (!carriesArguments(command, actionArguments(*action))) {
        AppLogger::warning("Studio command dropped, \"" + command.action + "\" without its arguments");
        return StudioCommandError::missingArguments;
    }
    handler(engine, command);
    return std::nullopt;
}

studio_commands::Handler studioCommandHandler(StudioIPCAction action) {
    for (const auto& entry : studio_commands::kHandlers) {
        if (entry.action == action) {
            return entry.handler;
        }
    }
    return nullptr;
}

std::vector<std::string_view> studioCommandActions() {
    std::vector<std::string_view> names;
    for (const auto& entry : studio_commands::kHandlers) {
        names.push_back(actionName(entry.action));
    }
    return names;
}
