#include "engine/AppDelegate.h"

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
    snapshot.mixer = mixerConfig;
    snapshot.updateStatusText = lastUpdaterStatusOverride;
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
    }
}
