#include "engine/AppDelegate.h"

#include "engine/ProgramEntry.h"

#include "shared/kit/AppUpdater.h"
#include "shared/kit/CrashReporter.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/StateChannel.h"

// The studio link: state snapshots and commands.

StudioStateSnapshot AppDelegate::makeStudioStateSnapshot(bool openPondTab,
                                                         std::optional<QPointF> anchor) const {
    StudioStateSnapshot snapshot;
    snapshot.activeThemeId = activeThemeId;
    snapshot.saverTargetDisplay = saverTargetDisplay;
    snapshot.currentPresetIdx = currentPresetIdx;
    snapshot.soundEnabled = soundEnabled;
    snapshot.soundOnlyInSaver = soundOnlyInSaver;
    snapshot.melodyEnabled = melodyEnabled;
    snapshot.currentSongIdx = currentSongIdx;
    snapshot.musicPlaylist = musicPlaylist;
    snapshot.currentTrackId = currentTrackId;
    snapshot.musicRepeatMode = musicRepeatMode;
    snapshot.musicSoundFontPath = musicSoundFontPath;
    snapshot.musicReactiveRipples = musicReactiveRipples;
    snapshot.waveDrivesMusic = waveDrivesMusic;
    snapshot.musicErrorMessage = musicErrorMessage;
    snapshot.rainEnabled = rainEnabled;
    snapshot.petalsEnabled = petalsEnabled;
    snapshot.desktopClockEnabled = desktopClockEnabled;
    snapshot.autoSaverSeconds = static_cast<std::int64_t>(autoSaverSeconds);
    snapshot.exitSaverOnClick = exitSaverOnClick;
    snapshot.preventSleepMode = preventSleepMode;
    snapshot.qualityTier = qualityTier;
    snapshot.batterySaverPolicy = batterySaverPolicy;
    snapshot.focusTimerTotalSeconds = focusTimerTotalSeconds;
    snapshot.focusTimerRemainingSeconds = focusRemainingSeconds();
    snapshot.launchAtLogin = isLaunchAtLoginEnabled();
    snapshot.mixer = mixerConfig;
    snapshot.updateStatusText = lastUpdaterStatusOverride;
    snapshot.automaticUpdateChecks = AppUpdater::shared().automaticallyChecksForUpdates();
    snapshot.crashReportingEnabled = CrashReporter::shared().isReportingEnabled();
    snapshot.openPondTab = openPondTab;
    if (anchor) {
        snapshot.anchorX = anchor->x();
        snapshot.anchorY = anchor->y();
    }
    return snapshot;
}

void AppDelegate::publishStateIfStudioRunning() {
    if (!isStudioRunning() || !environment.notifications) {
        return;
    }
    publishState(*environment.notifications, makeStudioStateSnapshot(false, std::nullopt), false);
}

void AppDelegate::handleStudioCommand(const StudioIPCCommand& command) {
    if (didCleanlyRestoreOnQuit) {
        return;
    }
    if (command.action == "openStudio") {
        openStudio(command.key == std::optional<std::string>("pond"));
    } else if (command.action == "quitEngine") {
        quitEngine();
    } else if (command.action == "requestState") {
        publishStateIfStudioRunning();
    } else if (command.action == "startFocusTimer") {
        startFocusTimer(command.intValue.value_or(0));
    } else if (command.action == "setLaunchAtLogin") {
        if (command.boolValue) {
            setLaunchAtLogin(*command.boolValue);
            refreshStatusMenuState();
            publishStateIfStudioRunning();
        }
    } else if (command.action == kOpenFilesCommand && command.stringArrayValue) {
        std::vector<std::filesystem::path> files(command.stringArrayValue->begin(),
                                                 command.stringArrayValue->end());
        applicationOpenURLs(files);
    } else if (command.action == "setCrashReportingEnabled" && command.boolValue) {
        CrashReporter::shared().setReportingEnabled(*command.boolValue);
    } else if (command.action == "setAutomaticUpdateChecks" && command.boolValue) {
        AppUpdater::shared().setAutomaticallyChecksForUpdates(*command.boolValue);
    }
}
